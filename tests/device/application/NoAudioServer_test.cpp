#include "device/Application.h"
#include "device/AudioOutput.h"
#include "device/Vellophone_Emu.h"
#include "settings/VellophoneStudio.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

// PortAudio probes ALSA and JACK at start-up; the libraries and plugins they load, failing to reach a
// card or a server, keep some memory to the end. Full stacks let the suppressions find the library
// behind those blocks.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:PaAlsa_Initialize\nleak:PaJack_Initialize\nleak:libasound.so\nleak:libjack.so\n";
}
#endif

namespace {

// Everything written to standard error meanwhile, libraries' output included.
class StderrCapture
{
public:
    explicit StderrCapture(const QString& path)
        : _path(path.toStdString())
    {
        std::fflush(stderr);
        _saved = dup(STDERR_FILENO);
        const int file = open(_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(file, STDERR_FILENO);
        close(file);
    }
    ~StderrCapture() { release(); }

    std::string release()
    {
        if (_saved >= 0) {
            std::fflush(stderr);
            dup2(_saved, STDERR_FILENO);
            close(_saved);
            _saved = -1;
        }
        std::ifstream in(_path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::string _path;
    int _saved = -1;
};

} // namespace

// The real PortAudio with no sound server to reach: the program says so once, in its own words, and runs
// silent; a song it cannot be heard playing is not started.
TEST(NoAudioServer, TheApplicationStartsAndStopsCleanly)
{
    QTemporaryDir dir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath(QStringLiteral("settings")));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keep away from any sound server of the session running the tests.
    qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8());
    qputenv("PULSE_SERVER", dir.filePath(QStringLiteral("no-server")).toUtf8());
    // ALSA as on a machine without a sound card: no plugin (pulse, jack) is loaded either.
    const QString alsaConfig = dir.filePath(QStringLiteral("asound.conf"));
    {
        QFile file(alsaConfig);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("pcm.!default { type hw card 0 }\nctl.!default { type hw card 0 }\n");
    }
    qputenv("ALSA_CONFIG_PATH", alsaConfig.toUtf8());
    AudioOutput<short>::setBackendFactory(nullptr);
    AudioOutput<short>::forgetReportedErrors();

    int argc = 1;
    char name[] = "app_no_audio_server";
    char* argv[] = {name, nullptr};
    bool hadOutputDevice = true;
    StderrCapture capture(dir.filePath(QStringLiteral("stderr.txt")));
    {
        Application application(argc, argv);
        ASSERT_NE(qobject_cast<Vellophone_Emu*>(application.vellophone()), nullptr);
        hadOutputDevice = !AudioOutput<short>::instance()->defaultDevice().empty();
        application.setupVellophone();
        if (!hadOutputDevice) {
            EXPECT_TRUE(application.songUnheard());
            EXPECT_TRUE(application.keysUnheard());
            EXPECT_EQ(application.unheardText(), QStringLiteral("No audio output was found: nothing can be heard."));
            int compiles = 0;
            QObject::connect(&application, &Application::compileStarted, [&compiles] { ++compiles; });
            application.play();
            application.waitForWorkers();
            EXPECT_EQ(compiles, 0);
            EXPECT_FALSE(application.isPlaying());
        }
        QMetaObject::invokeMethod(&application, &QCoreApplication::quit, Qt::QueuedConnection);
        EXPECT_EQ(application.exec(), 0);
        application.stop();
        EXPECT_FALSE(application.isPlaying());
    }
    const std::string errors = capture.release();
    if (!hadOutputDevice) {
        // Once, not at every set-up, and not in the library's words.
        const std::string said = std::string(AudioOutput<short>::kNoOutputMessage) + "\n";
        size_t count = 0;
        for (size_t at = errors.find(said); at != std::string::npos; at = errors.find(said, at + 1))
            ++count;
        EXPECT_EQ(count, 1u) << errors;
        EXPECT_EQ(errors.find("PortAudio error"), std::string::npos) << errors;
    }
}
