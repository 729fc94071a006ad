/*
 * Builds an application, an edit context and a player afresh for each test, and makes the PCM and
 * VGM bytes that tests feed them. The suite setup runs first because the settings folder, the
 * platform plugin and the audio backend must be in place before the application is created. After
 * that a test moves playback forward itself by calling pump.
 */
#include "PlayerTest.h"

#include "device/PumpedAudioBackend.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "ui/player/MediaFiles.h"
#include "ui/player/Player.h"
#include "vgm/GD3.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <algorithm>

namespace {

// Kept at namespace scope so that they outlive each application built from them; Qt's application
// objects hold argc by reference.
int g_argc = 1;
char g_name[] = "player_test";
char* g_argv[] = {g_name, nullptr};

} // namespace

// Constructor and destructor are defined here, where Player is a complete type; the header only
// declares it, and unique_ptr needs the full type to delete it.
PlayerTest::PlayerTest() = default;

PlayerTest::~PlayerTest() = default;

void PlayerTest::SetUpTestSuite()
{
    // A settings folder for this process: ctest runs test cases side by side.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PumpedAudioBackend::install();
}

void PlayerTest::SetUp()
{
    ASSERT_TRUE(files.isValid());
    // The settings folder is shared by the tests of one process, so what an earlier test stored is
    // wiped here.
    QSettings(QStringLiteral("Quillmark"), QStringLiteral("Vellophone Studio")).clear();
    app = std::make_unique<Application>(g_argc, g_argv);
    context = std::make_unique<EditContext>(app.get(), nullptr);
    player = std::make_unique<Player>(nullptr, context.get());
}

void PlayerTest::TearDown()
{
    // Reverse order of creation: the player was given the context, and the context the
    // application.
    player.reset();
    context.reset();
    app.reset();
}

QString PlayerTest::path(const QString& name) const
{
    return files.filePath(name);
}

QString PlayerTest::write(const QString& name, const QByteArray& bytes) const
{
    const QString filePath = path(name);
    QDir().mkpath(QFileInfo(filePath).path());
    QFile file(filePath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << filePath.toStdString();
    file.write(bytes);
    return filePath;
}

std::vector<short> PlayerTest::pump(int frames)
{
    std::vector<short> mixed;
    PumpedAudioBackend* backend = PumpedAudioBackend::current();
    auto* emulator = qobject_cast<Vellophone_Emu*>(app->vellophone());
    if (!backend || !emulator) {
        ADD_FAILURE() << "no pumped output or emulator";
        return mixed;
    }
    // One buffer at a time, each only once the render thread has it ready, so none is an underrun.
    const int perBuffer = backend->framesPerBuffer();
    // The last buffer may be shorter: with 512 frames per buffer, 1200 frames are pumped as 512,
    // 512 and 176.
    for (int done = 0; done < frames; done += perBuffer) {
        if (emulator->active() && !emulator->waitUntilReadable(20000)) {
            ADD_FAILURE() << "the render thread did not deliver a half";
            return mixed;
        }
        const std::vector<short> chunk = backend->pump(std::min(perBuffer, frames - done));
        mixed.insert(mixed.end(), chunk.begin(), chunk.end());
    }
    return mixed;
}

QByteArray squarePCM(int samples)
{
    QByteArray bytes(samples, '\0');
    // Samples 0 to 49 are 0x20, 50 to 99 are 0xE0, and so on: a period of 100 samples.
    for (int i = 0; i < samples; ++i)
        bytes[i] = char((i / 50) % 2 ? 0xE0 : 0x20);
    return bytes;
}

QByteArray taggedVGM(const Project& project, int samples, bool tagged, qint64 totalSamples)
{
    const QByteArray wrapped = MediaFiles::wrapPCM(squarePCM(samples));
    // Drops the first 128 bytes of the wrapped stream; a header generated for this project and tag
    // size takes their place.
    const QByteArray body = wrapped.mid(128);
    const QByteArray tag = tagged ? GD3::generateGd3(project) : QByteArray();
    QByteArray file = VGMStream::generateHeader(project, body, samples, 0, int(tag.size()), false) + body + tag;
    // Patched in after the header is made, so the count can disagree with the body. Zero is an
    // override too.
    if (totalSamples >= 0)
        qToLittleEndian(quint32(totalSamples), file.data() + 0x18);
    return file;
}
