// Settings page tests: a QApplication, a settings store of each test's own, and an audio library with
// a fixed device list in place of PortAudio.
#ifndef SETTINGS_TEST_SUPPORT_H
#define SETTINGS_TEST_SUPPORT_H

#include "device/PumpedAudioBackend.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// A pumped output whose listed devices may include some that only record.
class ListedAudioBackend : public PumpedAudioBackend
{
public:
    ListedAudioBackend(std::vector<std::string> devices, int defaultDevice, std::set<int> inputOnly)
        : PumpedAudioBackend(std::move(devices), defaultDevice)
        , _inputOnly(std::move(inputOnly))
    {
    }

    bool canPlay(int device) const override { return _inputOnly.count(device) == 0; }

private:
    std::set<int> _inputOnly;
};

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The program's settings store, in a folder of this test only.
    static QSettings store();
    // The audio library lists these devices from now on.
    static void listDevices(std::vector<std::string> devices, int defaultDevice, std::set<int> inputOnly = {});

    QTemporaryDir settingsDir;
};

#endif
