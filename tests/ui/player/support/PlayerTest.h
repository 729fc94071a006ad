// Media player tests: the real application and playback device over the hand-pumped audio output, a
// settings store and a folder of files of each test's own.
#ifndef PLAYER_TEST_H
#define PLAYER_TEST_H

#include "device/Application.h"
#include "ui/common/EditContext.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

class Player;
class Project;

class PlayerTest : public ::testing::Test
{
protected:
    PlayerTest();
    ~PlayerTest() override;

    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A file in the test's folder (subfolders made as needed); returns its path.
    QString write(const QString& name, const QByteArray& bytes) const;
    QString path(const QString& name) const;
    // Runs the audio callback for frames frames and returns what was mixed.
    std::vector<short> pump(int frames);

    std::unique_ptr<Application> app;
    // The player edits nothing: a context without a command host.
    std::unique_ptr<EditContext> context;
    std::unique_ptr<Player> player;
    QTemporaryDir files;
};

// Raw PCM: a square wave of samples bytes, loud enough to be heard.
QByteArray squarePCM(int samples);
// A complete VGM file that plays samples as PCM and carries the project's information as its tag
// (no tag when tagged is false). totalSamples overrides the header's count when not negative.
QByteArray taggedVGM(const Project& project, int samples, bool tagged = true, qint64 totalSamples = -1);

#endif
