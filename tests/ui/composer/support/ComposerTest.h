// Composer tests: one application per test process, with settings in a folder of its own and the
// hand-pumped audio output in place of PortAudio, so no sound server is needed.
#ifndef COMPOSER_TEST_H
#define COMPOSER_TEST_H

#include "device/Application.h"
#include "ui/common/EditContext.h"

#include <QImage>
#include <QObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

class Project;
class QIcon;

class ComposerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static Application& app();
    // What the windows under test are made with: the application, no command host.
    static EditContext& context();
    // The application's project emptied: no channels, no patterns, front pattern 0.
    static Project& freshProject();
};

// Gives each listed channel of the front pattern a track with one note (the key is 60 + channel).
void addTracks(Project& project, const QList<int>& channels);

// Waits for the spy's next signal; true when it came within the generous limit.
bool waitForSignal(QSignalSpy& spy, int count = 1);

// The two icons draw alike at size x size.
bool sameIcon(const QIcon& a, const QIcon& b, int size = 32);

// Counts the pixels of image that are not white.
int inkedPixels(const QImage& image);

#endif
