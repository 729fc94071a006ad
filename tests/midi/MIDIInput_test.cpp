/*
 * Drives the MIDI input singleton against a scripted backend and checks which devices it lists,
 * which one it opens and what a read hands over. The fixture installs the backend before a test
 * asks for the instance; the test then scripts devices and calls init(), which opens the first
 * input if there is one. Messages pushed into the backend come back through read(), some of them
 * rewritten on the way. The last test stands outside the fixture and accepts whatever devices it
 * finds.
 */
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"

#include <gtest/gtest.h>

namespace {

// Installs a scripted library for the singleton and takes the singleton down afterwards.
class MIDIInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The singleton takes the backend down with it in destroy(), so the fixture keeps this
        // pointer for scripting and inspection and must not delete it.
        backend = new FakeMIDIBackend;
        MIDIInput::setBackend(backend);
    }
    void TearDown() override { MIDIInput::destroy(); }

    FakeMIDIBackend* backend = nullptr;
};

// Packs the status into the lowest byte and the data bytes above it: message(0x90, 60, 100) is
// 0x643C90. Nothing is masked, so a case can pass data bytes above 0x7F.
long message(int status, int data1, int data2)
{
    return long(status | (data1 << 8) | (data2 << 16));
}

} // namespace

TEST_F(MIDIInputTest, WithoutDevicesNothingOpensAndReadsGiveNothing)
{
    MIDIInput* input = MIDIInput::instance();
    input->init();
    EXPECT_TRUE(backend->initialized());
    EXPECT_TRUE(input->devices().isEmpty());
    EXPECT_EQ(input->device(), -1);
    EXPECT_EQ(backend->openCount(), 0);
    EXPECT_TRUE(input->read().isEmpty());
    // With an empty list even index 0 is out of range, so the -1 stays.
    input->setDevice(0);
    EXPECT_EQ(input->device(), -1);
}

TEST_F(MIDIInputTest, ListsOnlyInputsAndOpensByInputIndex)
{
    backend->addDevice("Keys A", true);
    backend->addDevice("Synth C", false);
    backend->addDevice("Pads B", true);
    MIDIInput* input = MIDIInput::instance();
    input->init();
    EXPECT_EQ(input->devices(), QStringList({"Keys A", "Pads B"}));
    EXPECT_EQ(input->device(), 0);
    EXPECT_EQ(backend->openDevice(), 0);

    input->setDevice(1);
    EXPECT_EQ(input->device(), 1);
    EXPECT_EQ(backend->openDevice(), 2) << "the output between the inputs is not counted";
    // The count adds up over the run: one open by init() and one by setDevice(1).
    EXPECT_EQ(backend->openCount(), 2);

    input->setDevice(2);
    EXPECT_EQ(input->device(), 1) << "no third input: nothing changes";
    EXPECT_EQ(backend->openDevice(), 2);
}

TEST_F(MIDIInputTest, AFailedOpenIsReportedAndSetsTheIndexAnyway)
{
    backend->addDevice("Keys", true);
    backend->addDevice("Pads", true);
    MIDIInput* input = MIDIInput::instance();
    input->init();
    // Set after init(), so the first device opens normally and the switch to the second is what
    // fails.
    backend->setOpenFails(true);
    testing::internal::CaptureStderr();
    input->setDevice(1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("[setDevice] PortMIDI error: Device could not be opened\n"), std::string::npos);
    EXPECT_EQ(input->device(), 1);
    // The index now names a device that did not open, so a read must stay empty even with a
    // message waiting.
    backend->push({message(0x90, 60, 100)});
    EXPECT_TRUE(input->read().isEmpty());
}

TEST_F(MIDIInputTest, ReadHandsOverAtMostOneBufferOfCleanMessages)
{
    backend->addDevice("Keys", true);
    MIDIInput* input = MIDIInput::instance();
    input->init();
    struct Case {
        const char* what;
        long arrived;
        long handedOver;
    };
    // Masking has to come before the velocity check: 0x80 is cut to 0, and that turns status 0x99
    // into the note-off 0x89.
    const Case cases[] = {
        {"note on", message(0x90, 60, 100), message(0x90, 60, 100)},
        {"note on of velocity 0 is a note off", message(0x93, 62, 0), message(0x83, 62, 0)},
        {"data bytes cut to seven bits", message(0xE0, 0xFF, 0xC0) | (0x7FL << 24), message(0xE0, 0x7F, 0x40)},
        {"velocity with only bit 7 counts as 0", message(0x99, 36, 0x80), message(0x89, 36, 0)},
        {"clock is not a channel message", 0xF8, 0xF8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend->push({c.arrived});
        EXPECT_EQ(input->read(), QList<long>({c.handedOver}));
    }

    // Velocity 1 keeps these from becoming note-offs, so they can be compared unchanged. The
    // second read must drain the rest of the 200, which needs a kBufferSize of at least 100.
    QList<long> many;
    for (int i = 0; i < 200; ++i)
        many.append(message(0x90, i % 128, 1));
    backend->push(many);
    EXPECT_EQ(input->read(), many.mid(0, MIDIInput::kBufferSize));
    EXPECT_EQ(input->read(), many.mid(MIDIInput::kBufferSize));
    EXPECT_TRUE(input->read().isEmpty());
}

TEST_F(MIDIInputTest, DestroyClosesWhatWasOpenedAndIsQuietWithoutADevice)
{
    backend->addDevice("Keys", true);
    MIDIInput::instance()->init();
    ASSERT_EQ(backend->openDevice(), 0);
    testing::internal::CaptureStderr();
    // The fixture's pointer is dead after this call, so a new backend is assigned before it is
    // used again.
    MIDIInput::destroy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // With no device nothing was opened: nothing to close and nothing to complain about.
    backend = new FakeMIDIBackend;
    MIDIInput::setBackend(backend);
    MIDIInput::instance()->init();
    testing::internal::CaptureStderr();
    MIDIInput::destroy();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The backend went with the singleton; the next one starts afresh.
    backend = new FakeMIDIBackend;
    MIDIInput::setBackend(backend);
    EXPECT_FALSE(backend->initialized());
    MIDIInput::instance()->init();
    EXPECT_TRUE(backend->initialized());
}

TEST(PortMidiInput, CarriesOnWhateverDevicesThereAre)
{
    MIDIInput::setBackend(nullptr);
    MIDIInput* input = MIDIInput::instance();
    input->init();
    const QStringList devices = input->devices();
    EXPECT_EQ(input->device(), devices.isEmpty() ? -1 : 0);
    // A connected device may deliver at any moment, so an empty read can be expected only without
    // one.
    if (devices.isEmpty()) {
        EXPECT_TRUE(input->read().isEmpty());
    }
    MIDIInput::destroy();
}
