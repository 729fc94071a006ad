#include "device/Vellophone_Dual.h"
#include "device/Vellophone_Emu.h"
#include "model/Project.h"
#include "model/ToneChannelSettings.h"
#include "device/support/DeviceTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Writes down which operations reached it.
class LoggingDevice : public Vellophone
{
public:
    LoggingDevice(std::string name, std::vector<std::string>& log)
        : _name(std::move(name))
        , _log(log)
    {
    }
    // The comma operator logs the call first and then yields the answer, which differs by name:
    // 100 from "first", 200 from the other, so the value also tells which half replied.
    uint32_t position() override { return note("position"), _name == "first" ? 100u : 200u; }
    void setPosition(float) override { note("setPosition"); }
    void play(const QByteArray&, const Vellophone_Studio::Profile&, int, int, bool) override { note("playVgm"); }
    void play() override { note("resume"); }
    void pause() override { note("pause"); }
    void stop() override
    {
        note("stop");
        // Both halves emit this when the pair is stopped, which lets the relay test tell one
        // passed-on signal from two.
        Q_EMIT stopped();
    }
    bool isPlaying() const override { return note("isPlaying"), _name == "first"; }
    bool isPaused() const override { return note("isPaused"), _name != "first"; }
    void keyOn(const Project&, Channel::Type, const ChannelSettings&, int, int) override { note("keyOn"); }
    void keyOff(int) override { note("keyOff"); }
    void pitchBend(float, int) override { note("pitchBend"); }
    void sync() override { note("sync"); }

private:
    // Const so that the const queries can log too; the log is held by reference, so appending to
    // it is still allowed.
    void note(const char* what) const { _log.push_back(_name + " " + what); }
    std::string _name;
    std::vector<std::string>& _log;
};

class DualTest : public ::testing::Test
{
protected:
    void SetUp() override { ensureCoreApplication(); }
    // Declared before the devices, which keep a reference to it: members are built in this order
    // and destroyed in reverse.
    std::vector<std::string> log;
    LoggingDevice* first = new LoggingDevice("first", log);
    LoggingDevice* second = new LoggingDevice("second", log);
    Vellophone_Dual dual{first, second};
};

} // namespace

TEST_F(DualTest, SongOperationsGoToTheFirstAndLiveKeysToTheSecond)
{
    Project project;
    ToneChannelSettings settings;
    struct RouteCase { std::function<void()> call; std::vector<std::string> reached; };
    const RouteCase cases[] = {
        {[&] { EXPECT_EQ(dual.position(), 100u); }, {"first position"}},
        {[&] { dual.setPosition(4); }, {"first setPosition"}},
        {[&] { dual.play(QByteArray(), Vellophone_Studio::VellophoneApexPreset, 0, 0, false); }, {"first playVgm"}},
        {[&] { dual.play(); }, {"first resume"}},
        {[&] { dual.pause(); }, {"first pause"}},
        {[&] { EXPECT_TRUE(dual.isPlaying()); }, {"first isPlaying"}},
        {[&] { EXPECT_FALSE(dual.isPaused()); }, {"first isPaused"}},
        {[&] { dual.stop(); }, {"first stop", "second stop"}},
        {[&] { dual.keyOn(project, Channel::TONE, settings, 60, 100); }, {"second keyOn"}},
        {[&] { dual.keyOff(60); }, {"second keyOff"}},
        {[&] { dual.pitchBend(0.5f, 2); }, {"second pitchBend"}},
        {[&] { dual.sync(); }, {"second sync"}},
    };
    for (const RouteCase& c : cases) {
        // Each case starts from an empty log, so the comparison below also fails if a call reaches
        // an additional half.
        log.clear();
        c.call();
        EXPECT_EQ(log, c.reached);
    }
}

TEST_F(DualTest, RelaysUploadSignalsOfBothAndTheEndOfTheSongDeviceOnly)
{
    QSignalSpy started(&dual, &Vellophone::pcmUploadStarted);
    QSignalSpy finished(&dual, &Vellophone::pcmUploadFinished);
    QSignalSpy stopped(&dual, &Vellophone::stopped);
    Q_EMIT first->pcmUploadStarted();
    Q_EMIT second->pcmUploadStarted();
    Q_EMIT second->pcmUploadFinished();
    EXPECT_EQ(started.count(), 2);
    EXPECT_EQ(finished.count(), 1);

    // The live half ending by itself must not look like the end of the song.
    Q_EMIT second->stopped();
    EXPECT_EQ(stopped.count(), 0);
    // Both halves emit stopped here, yet the count rises only from 0 to 1.
    dual.stop();
    EXPECT_EQ(stopped.count(), 1);
}

TEST(DualPatchset, ReachesOnlyTheHalvesThatAreEmulators)
{
    ensureCoreApplication();
    IsolatedSettings settings;
    Project project;
    ScriptedEngine::Calls calls;
    std::vector<std::string> log;
    auto* emu = new Vellophone_Emu(project, 1, std::make_unique<ScriptedEngine>(EmuEngine::TrackLengths{}, &calls));
    Vellophone_Dual dual(emu, new LoggingDevice("second", log));
    dual.setOPLLPatchset(OPLL::OPLL_B);
    EXPECT_EQ(calls.opllPatchset.load(), int(OPLL::OPLL_B));
    // The logging half is no emulator, and an empty log shows that no other operation was called
    // on it instead.
    EXPECT_TRUE(log.empty());
}
