/*
 * Builds applications from stored settings and checks what set-up makes of them: the device in a
 * slot, the length of an emulator's halves, and the producers the audio output pulls from.
 * Settings go into the store before makeApp(), so that the set-up finds them; the tests then tell
 * device types apart by qobject_cast and read the shared output through
 * AudioOutput<short>::instance(). Some tests call setupVellophone() again to replace the devices
 * of a living application, others send PCM data or upload signals through it. The tests of
 * isRaspberryPi() need no application, just paths in a temporary folder.
 */
#include "support/AppTest.h"

#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "device/Vellophone_Dual.h"
#include "device/Vellophone_Emu.h"
#include "device/Vellophone_Standin.h"

#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

using namespace Vellophone_Studio;

namespace {

Vellophone_Emu* emulator(Vellophone* device)
{
    return qobject_cast<Vellophone_Emu*>(device);
}

} // namespace

// With no settings stored the device is the emulator itself, not a pair around it, so the cast
// works on vellophone() directly and producer B stays empty.
TEST_F(AppTest, FreshSettingsGiveOneEmulatorOnTheDefaultOutput)
{
    TestApplication& application = makeApp();

    Vellophone_Emu* device = emulator(application.vellophone());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->framesPerHalf(), 1024); // read buffer 1 x 1024 frames
    ASSERT_NE(output(), nullptr);
    EXPECT_TRUE(output()->isOpen());
    EXPECT_TRUE(output()->isRunning());
    EXPECT_EQ(output()->openedDevice(), 0);
    EXPECT_EQ(output()->framesPerBuffer(), 1024);
    EXPECT_EQ(AudioOutput<short>::instance()->producerA(), device);
    EXPECT_EQ(AudioOutput<short>::instance()->producerB(), nullptr);
    EXPECT_FALSE(application.isPlaying());
    EXPECT_FALSE(application.paused());
}

// Each layout: which device each slot gets, whether the output runs, and the halves' length in frames.
TEST_F(AppTest, LayoutsBuildTheirDevices)
{
    struct LayoutCase {
        const char* name;
        // A QVariant, so that a row can also store text where a number belongs.
        QVariant quantity;
        QString role1;
        QString role2;
        int read;
        int interactive;
        bool pair;
        bool firstEmulated;
        bool secondEmulated;
        // Frames per half, compared just when the slot's emulated flag is set; 0 fills the place
        // for a slot without an emulator.
        int firstHalf;
        int secondHalf;
    };
    const LayoutCase cases[] = {
        {"two emulators", 2, Emulator, Emulator, 3, 2, true, true, true, 3 * 1024, 2 * 1024},
        // The second slot alone reads the song device's size: there is no song emulator beside it.
        {"second slot only", 2, VellophoneDirect, Emulator, 3, 2, true, false, true, 0, 3 * 1024},
        {"first slot only", 2, Emulator, VellophoneDirect, 3, 2, true, true, false, 3 * 1024, 0},
        {"direct link", 1, VellophoneDirect, Emulator, 3, 2, false, false, false, 0, 0},
        {"unknown role", 1, QStringLiteral("serial"), Emulator, 1, 1, false, false, false, 0, 0},
        {"quantity 3", 3, Emulator, Emulator, 1, 1, false, false, false, 0, 0},
        {"quantity 0", 0, Emulator, Emulator, 1, 1, false, false, false, 0, 0},
        {"quantity not a number", QStringLiteral("two"), Emulator, Emulator, 1, 1, false, false, false, 0, 0},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The last row's application goes before its settings do, and clearing the store keeps
        // keys of one row from leaking into the next.
        app.reset();
        store().clear();
        {
            // The block ends this object's life before makeApp(), and the QSettings destructor
            // writes out whatever is still pending.
            QSettings settings = store();
            settings.setValue(NumberOfVellophonesKey, c.quantity);
            settings.setValue(Vellophone1Key, c.role1);
            settings.setValue(Vellophone2Key, c.role2);
            settings.setValue(ReadBufferSizeKey, c.read);
            settings.setValue(InteractiveReadBufferSizeKey, c.interactive);
        }
        TestApplication& application = makeApp();
        Vellophone* device = application.vellophone();
        ASSERT_NE(device, nullptr);
        // A device that is no pair counts as the first slot and leaves second null, so the checks
        // below serve both shapes.
        Vellophone* first = device;
        Vellophone* second = nullptr;
        auto* pair = qobject_cast<Vellophone_Dual*>(device);
        EXPECT_EQ(pair != nullptr, c.pair);
        if (pair) {
            first = pair->vellophone1();
            second = pair->vellophone2();
        }
        EXPECT_EQ(emulator(first) != nullptr, c.firstEmulated);
        EXPECT_EQ(qobject_cast<Vellophone_Standin*>(first) != nullptr, !c.firstEmulated);
        if (c.firstEmulated) {
            EXPECT_EQ(emulator(first)->framesPerHalf(), c.firstHalf);
        }
        if (second) {
            EXPECT_EQ(emulator(second) != nullptr, c.secondEmulated);
            EXPECT_EQ(qobject_cast<Vellophone_Standin*>(second) != nullptr, !c.secondEmulated);
            if (c.secondEmulated) {
                EXPECT_EQ(emulator(second)->framesPerHalf(), c.secondHalf);
            }
        }

        const bool needsOutput = c.firstEmulated || c.secondEmulated;
        ASSERT_EQ(output() != nullptr, needsOutput);
        if (needsOutput) {
            EXPECT_TRUE(output()->isOpen());
            EXPECT_TRUE(output()->isRunning());
            // The emulators are the output's producers, the song device first.
            auto* audio = AudioOutput<short>::instance();
            // A lone emulator takes place A whichever slot it sits in: for "second slot only" A is
            // the second device and B is null. The variables have the producer type so that the
            // pointers compare as the output holds them.
            Producer<short>* expectedA = c.firstEmulated ? emulator(first) : emulator(second);
            Producer<short>* expectedB = c.firstEmulated && c.secondEmulated ? emulator(second) : nullptr;
            EXPECT_EQ(audio->producerA(), expectedA);
            EXPECT_EQ(audio->producerB(), expectedB);
        }
    }
}

// Zero, negative and non-numeric sizes fall back one by one: audio to 1024 frames, read to 1
// buffer. The last row shows that good values are kept, as 256 frames times 4 buffers gives 1024
// per half.
TEST_F(AppTest, DamagedBufferSizesReadAsDefaults)
{
    struct SizeCase {
        QVariant audio;
        QVariant read;
        int framesPerBuffer;
        int framesPerHalf;
    };
    const SizeCase cases[] = {
        {0, 1, 1024, 1024},
        {-512, 0, 1024, 1024},
        {QStringLiteral("big"), -3, 1024, 1024},
        {256, 4, 256, 1024},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.audio.toString().toStdString() + " / " + c.read.toString().toStdString());
        app.reset();
        {
            // Both keys are written in every row, so nothing from the row before needs clearing.
            QSettings settings = store();
            settings.setValue(AudioBufferSizeKey, c.audio);
            settings.setValue(ReadBufferSizeKey, c.read);
        }
        TestApplication& application = makeApp();
        ASSERT_NE(output(), nullptr);
        EXPECT_EQ(output()->framesPerBuffer(), c.framesPerBuffer);
        ASSERT_NE(emulator(application.vellophone()), nullptr);
        EXPECT_EQ(emulator(application.vellophone())->framesPerHalf(), c.framesPerHalf);
    }
}

TEST_F(AppTest, AnOutputDeviceNobodyBearsLeavesTheProgramSilentButWorking)
{
    // No device of the backend has this name. The output object still exists but stays closed,
    // with no fallback to the default device, and stop() must cope with that.
    store().setValue(OutputDeviceKey, QStringLiteral("Speakers that were unplugged"));
    TestApplication& application = makeApp();
    ASSERT_NE(output(), nullptr);
    EXPECT_FALSE(output()->isOpen());
    ASSERT_NE(application.vellophone(), nullptr);
    application.stop();
    EXPECT_FALSE(application.isPlaying());
}

TEST_F(AppTest, EverySetupLeavesOneOutputAndNoOldDevices)
{
    {
        QSettings settings = store();
        settings.setValue(NumberOfVellophonesKey, 2);
    }
    TestApplication& application = makeApp();
    // The second round replaces the devices that the first round's set-up built.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        auto* oldPair = qobject_cast<Vellophone_Dual*>(application.vellophone());
        ASSERT_NE(oldPair, nullptr);
        // A QPointer turns null when its object is destroyed, so the old devices can be checked
        // after the set-up without touching freed memory. The raw oldPair must not be used from
        // then on.
        QPointer<Vellophone> oldFirst = oldPair->vellophone1();
        QPointer<Vellophone> oldSecond = oldPair->vellophone2();
        QPointer<Vellophone> oldDevice = oldPair;

        application.setupVellophone();

        EXPECT_TRUE(oldDevice.isNull());
        EXPECT_TRUE(oldFirst.isNull());
        EXPECT_TRUE(oldSecond.isNull());
        auto* pair = qobject_cast<Vellophone_Dual*>(application.vellophone());
        ASSERT_NE(pair, nullptr);
        auto* audio = AudioOutput<short>::instance();
        EXPECT_EQ(audio->producerA(), emulator(pair->vellophone1()));
        EXPECT_EQ(audio->producerB(), emulator(pair->vellophone2()));
        ASSERT_NE(output(), nullptr);
        EXPECT_TRUE(output()->isOpen());
        EXPECT_TRUE(output()->isRunning());
        // The callback reaches the new devices only.
        EXPECT_EQ(pump(4096).size(), 4096u * 2);
    }
}

// Each probe of the audio library costs a good part of a second and, on a bare machine, pages of the host
// stack's messages: a set-up reuses the library as it found it, and only a settings change probes again.
TEST_F(AppTest, DevicesAreProbedOnceUntilASettingsChangeAsksAgain)
{
    // Shared, so that the factory stays valid for whatever the test leaves behind.
    const auto made = std::make_shared<int>(0);
    // Refers to the counter that the factory's copy of the pointer also owns, so it shows each new
    // backend as it is made.
    const int& probes = *made;
    // Has to be in place before makeApp(), whose set-up makes the first backend and brings the
    // count to 1.
    AudioOutput<short>::setBackendFactory([made] {
        ++*made;
        return std::make_unique<PumpedAudioBackend>();
    });
    TestApplication& application = makeApp();
    EXPECT_EQ(probes, 1);
    // As the window's first show does.
    application.setupVellophone();
    EXPECT_EQ(probes, 1);
    ASSERT_NE(output(), nullptr);
    EXPECT_TRUE(output()->isRunning());
    // Reusing the library must not mean keeping the old producer: the output has to pull from the
    // device just built.
    EXPECT_EQ(AudioOutput<short>::instance()->producerA(), emulator(application.vellophone()));
    // A frame holds two samples, so 1024 frames come back as 2048.
    EXPECT_EQ(pump(1024).size(), 1024u * 2);
    // As Settings OK does.
    application.setupVellophone(true);
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(output()->isRunning());
    EXPECT_EQ(AudioOutput<short>::instance()->producerA(), emulator(application.vellophone()));
    // The application ends first, so that the backend is not exchanged under devices still using
    // it.
    app.reset();
    PumpedAudioBackend::install();
}

TEST_F(AppTest, SetupAfterAPauseLeavesNothingToResume)
{
    TestApplication& application = makeApp();
    fillSixteenBeatSong(application.project());
    application.play();
    // The song is prepared on a worker; pausing before that is done might find nothing playing.
    application.waitForWorkers();
    application.pause();
    // Without this the last check would also pass if the pause had never taken hold.
    ASSERT_TRUE(application.paused());
    application.setupVellophone();
    EXPECT_FALSE(application.paused());
}

TEST_F(AppTest, TheDeviceUploadSignalsReachTheApplication)
{
    store().setValue(Vellophone1Key, VellophoneDirect);
    TestApplication& application = makeApp();
    QSignalSpy started(&application, &Application::pcmUploadStarted);
    auto* standin = qobject_cast<Vellophone_Standin*>(application.vellophone());
    ASSERT_NE(standin, nullptr);
    // Emitted by hand, so the relay is tested without an upload. The count is read at once, with
    // no event loop turn between, and a doubled connection would show as 2.
    Q_EMIT standin->pcmUploadStarted();
    EXPECT_EQ(started.count(), 1);
}

TEST_F(AppTest, UploadPCMChangesNothingOnAnEmulator)
{
    TestApplication& application = makeApp();
    QSignalSpy started(&application, &Application::pcmUploadStarted);
    QSignalSpy finished(&application, &Application::pcmUploadFinished);
    application.uploadPCM(QByteArray(4096, '\x55'));
    application.uploadPCM(QByteArray());
    // Delivers anything queued, so that a late upload signal would be counted before the zeros are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(application.isPlaying());
    EXPECT_EQ(application.position(), 0.0f);
}

TEST_F(AppTest, UploadPCMReachesTheSinkOfTheHardwareSlot)
{
    {
        QSettings settings = store();
        settings.setValue(NumberOfVellophonesKey, 2);
        settings.setValue(Vellophone1Key, VellophoneDirect);
    }
    TestApplication& application = makeApp();
    auto* pair = qobject_cast<Vellophone_Dual*>(application.vellophone());
    ASSERT_NE(pair, nullptr);
    auto* standin = qobject_cast<Vellophone_Standin*>(pair->vellophone1());
    ASSERT_NE(standin, nullptr);
    QByteArray received;
    // Appends rather than assigns, so a block delivered twice would show as six bytes instead of
    // three.
    standin->setPCMSink([&received](const QByteArray& data) { received += data; });
    QSignalSpy started(&application, &Application::pcmUploadStarted);

    application.uploadPCM(QByteArray("\x01\x02\x03", 3));

    EXPECT_EQ(received, QByteArray("\x01\x02\x03", 3));
    EXPECT_EQ(started.count(), 1);
}

TEST(RaspberryPi, ReadsTheFirstModelLine)
{
    struct CpuinfoCase {
        const char* text;
        bool expected;
    };
    // The first line whose key is exactly "Model" decides, with case respected: "model name" and
    // "Hardware" lines do not count, and an Orange Pi line ahead of a Raspberry Pi 3 line gives
    // false.
    const CpuinfoCase cases[] = {
        {"processor\t: 0\nModel\t\t: Raspberry Pi 4 Model B Rev 1.4\n", true},
        {"Model\t\t: Raspberry Pi Zero W\n", true},
        {"model name\t: Intel(R) Xeon(R)\n", false},
        {"Hardware\t: BCM2835 Raspberry Pi\n", false},
        {"Model\t\t: Orange Pi\nModel\t\t: Raspberry Pi 3\n", false},
        {"Model\t\t: raspberry pi 3\n", false},
        {"", false},
    };
    QTemporaryDir dir;
    for (const CpuinfoCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString path = dir.filePath(QStringLiteral("cpuinfo"));
        QFile file(path);
        // The rows share one path, so the old text must go: the empty row would otherwise read
        // what the row before it wrote.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.text);
        // Closing flushes the buffered text before isRaspberryPi() opens the path for itself.
        file.close();
        EXPECT_EQ(Application::isRaspberryPi(path), c.expected);
    }
}

TEST(RaspberryPi, AMissingCpuinfoIsNoRaspberryPi)
{
    QTemporaryDir dir;
    EXPECT_FALSE(Application::isRaspberryPi(dir.filePath(QStringLiteral("no-cpuinfo"))));
    // A folder opens but cannot be read as text.
    EXPECT_FALSE(Application::isRaspberryPi(dir.path()));
}
