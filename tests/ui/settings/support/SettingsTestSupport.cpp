/*
 * Runs settings tests against a throwaway store and a made-up device list. The application object
 * is registered as a global environment during static initialisation, so it exists before the
 * first test's SetUp. Each SetUp redirects the settings path, proves that it took effect, and
 * installs the device list; TearDown removes the audio output and its factory.
 */
#include "SettingsTestSupport.h"

#include "device/AudioOutput.h"
#include "settings/VellophoneStudio.h"

#include <QApplication>

namespace {

// Widget tests need a QApplication on the test's thread; the registration runs them offscreen.
class WidgetApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // A platform chosen by the caller wins. This must come before the QApplication is made,
        // because its constructor picks the platform plugin.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }

private:
    // QApplication keeps references to argc and argv, so they are members that outlive it.
    int argc = 1;
    char name[9] = "settings";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

} // namespace

void SettingsTest::SetUp()
{
    ASSERT_TRUE(settingsDir.isValid());
    // Affects only QSettings objects made afterwards, so it precedes the first store() call. Some
    // platforms ignore it for the native format, in which case the check below stops the test.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    ASSERT_TRUE(store().fileName().startsWith(settingsDir.path())) << "tests must not reach the real settings store";
    listDevices({"Built-in Audio", "default"}, 1);
}

void SettingsTest::TearDown()
{
    // Whatever a test left of the audio output goes; the next test starts from nothing.
    AudioOutput<short>::instance()->destroy();
    AudioOutput<short>::setBackendFactory(nullptr);
}

QSettings SettingsTest::store()
{
    return QSettings(Vellophone_Studio::Organization, Vellophone_Studio::Application);
}

void SettingsTest::listDevices(std::vector<std::string> devices, int defaultDevice, std::set<int> inputOnly)
{
    // Captured by value, because the factory runs after this function has returned.
    AudioOutput<short>::setBackendFactory([devices, defaultDevice, inputOnly] {
        return std::make_unique<ListedAudioBackend>(devices, defaultDevice, inputOnly);
    });
}
