/*
 * Pushes edits of channel settings onto a QUndoStack and checks how many undo steps they leave and
 * what undo and redo restore. Typically a test copies the current value, changes the copy and
 * gives it to a command together with a reference to the target. The push runs the command's redo,
 * which writes the model, and may then merge the command into the step on top, so stack.count()
 * shows whether edits merged. Undoing a merged step has to return to the value before its first
 * edit, and redoing it to the value after its last.
 */
#include "commands/ChannelSettingsCommands.h"
#include "commands/NoteCommands.h"
#include "commands/support/CountingHost.h"

#include <QUndoStack>

#include <functional>

#include <gtest/gtest.h>

namespace {

using OpnEdit = std::function<void(OPNOperatorSettings&)>;

// These helpers return an edit of one parameter each. They capture v by value because the edit
// runs after the helper has returned.
OpnEdit ar(int v) { return [v](OPNOperatorSettings& s) { s.envelopeSettings().setAr(v); }; }
OpnEdit t1l(int v) { return [v](OPNOperatorSettings& s) { s.envelopeSettings().setT1l(v); }; }
OpnEdit mul(int v) { return [v](OPNOperatorSettings& s) { s.setMul(v); }; }

struct SettingsCommandsTest : testing::Test {
    CountingHost host;
    QUndoStack stack;
    FMChannelSettings fm;

    // Pushes an edit of one operator as its editor does: a changed copy of the model's value.
    void editOperator(int index, const OpnEdit& edit)
    {
        // target refers into fm while value is a copy, so the model stays as it was until push
        // runs the command. Writing through target here would leave the command no old value to go
        // back to.
        OPNOperatorSettings& target = fm.operators()[index];
        OPNOperatorSettings value = target;
        edit(value);
        stack.push(new EditOPNOperatorSettingsCommand(&host, target, value));
    }
};

TEST_F(SettingsCommandsTest, OperatorEditsMergeAsTheDialsTurn)
{
    struct Run {
        const char* name;
        std::vector<std::pair<int, OpnEdit>> edits;
        int steps;
    };
    // An edit joins the step on top if it repeats the same parameter or moves on from MUL to AR or
    // from AR to T1L. Going back starts a new step: in AR, T1L, AR the first two share a step and
    // the last AR gets its own. So does moving to the other operator.
    const Run runs[] = {
        {"AR ten times", {{0, ar(1)}, {0, ar(2)}, {0, ar(3)}, {0, ar(4)}, {0, ar(5)},
                          {0, ar(6)}, {0, ar(7)}, {0, ar(8)}, {0, ar(9)}, {0, ar(10)}}, 1},
        {"AR, T1L", {{0, ar(3)}, {0, t1l(40)}}, 1},
        {"AR, T1L, AR", {{0, ar(3)}, {0, t1l(40)}, {0, ar(5)}}, 2},
        {"MUL, AR three times", {{0, mul(4)}, {0, ar(3)}, {0, ar(4)}, {0, ar(5)}}, 1},
        {"AR, MUL", {{0, ar(3)}, {0, mul(4)}}, 2},
        {"two operators", {{0, ar(3)}, {1, ar(3)}}, 2},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // The history is emptied before the values are reset. Steps left from the last run would
        // be counted below, and undoing them would write old values over the new start.
        stack.clear();
        // A known start, apart from every value the runs set.
        fm = FMChannelSettings();
        for (OPNOperatorSettings& op : fm.operators()) {
            op.envelopeSettings().setAr(0);
            op.envelopeSettings().setT1l(0);
            op.setMul(0);
        }
        const FMChannelSettings before = fm;
        for (const auto& [op, edit] : run.edits) {
            editOperator(op, edit);
        }
        EXPECT_EQ(stack.count(), run.steps);
        const FMChannelSettings after = fm;
        // Undoes all steps, then redoes them all. After ten AR edits from 0 the single undo must
        // give 0, not 9, and the redo must give 10.
        while (stack.canUndo()) {
            stack.undo();
        }
        EXPECT_TRUE(fm == before);
        while (stack.canRedo()) {
            stack.redo();
        }
        EXPECT_TRUE(fm == after);
    }
}

// Both targets start equal and receive the same new value, so a merge has to be decided by which
// object is edited, not by comparing values.
TEST_F(SettingsCommandsTest, EqualOperatorsInTwoChannelsNeverMerge)
{
    FMChannelSettings other;
    OPNOperatorSettings value = fm.operators()[0];
    value.envelopeSettings().setAr(9);
    stack.push(new EditOPNOperatorSettingsCommand(&host, fm.operators()[0], value));
    stack.push(new EditOPNOperatorSettingsCommand(&host, other.operators()[0], value));
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(SettingsCommandsTest, FeedbackRunsMergeAndAlgorithmChangesStandAlone)
{
    using Edit = std::function<void(AlgorithmSettings&)>;
    // Both edits add one and wrap from 7 to 0, so the value stays within 0 to 7 and differs from
    // the one before.
    const Edit feedback = [](AlgorithmSettings& s) { s.setFeedback((s.feedback() + 1) % 8); };
    const Edit algorithm = [](AlgorithmSettings& s) { s.setAlgorithm((s.algorithm() + 1) % 8); };
    struct Run {
        const char* name;
        std::vector<Edit> edits;
        int steps;
    };
    // Feedback edits join each other. An algorithm edit neither joins the step on top nor takes a
    // later edit into its own step, even when that is another algorithm edit.
    const Run runs[] = {
        {"three feedback edits", {feedback, feedback, feedback}, 1},
        {"feedback, algorithm", {feedback, algorithm}, 2},
        {"algorithm, feedback", {algorithm, feedback}, 2},
        {"algorithm, algorithm", {algorithm, algorithm}, 2},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        stack.clear();
        fm = FMChannelSettings();
        const AlgorithmSettings before = fm.algorithm();
        for (const Edit& edit : run.edits) {
            AlgorithmSettings value = fm.algorithm();
            edit(value);
            stack.push(new EditAlgorithmSettingsCommand(&host, fm.algorithm(), value));
        }
        EXPECT_EQ(stack.count(), run.steps);
        while (stack.canUndo()) {
            stack.undo();
        }
        EXPECT_TRUE(fm.algorithm() == before);
    }
}

TEST_F(SettingsCommandsTest, AmsThenFmsIsOneStep)
{
    const LFOSettings before = fm.lfo();
    for (int ams : {1, 2, 3}) {
        // The copy is read afresh in each round. In the second loop it therefore carries the AMS
        // of 3 already set, and the FMS edits do not turn it back.
        LFOSettings value = fm.lfo();
        value.setAMS(ams);
        stack.push(new EditLFOSettingsCommand(&host, fm.lfo(), value));
    }
    for (int fms : {4, 5}) {
        LFOSettings value = fm.lfo();
        value.setFMS(fms);
        stack.push(new EditLFOSettingsCommand(&host, fm.lfo(), value));
    }
    EXPECT_EQ(stack.count(), 1);
    // One undo takes back all five edits, and the redo brings both last values, 3 and 5.
    stack.undo();
    EXPECT_TRUE(fm.lfo() == before);
    stack.redo();
    EXPECT_EQ(fm.lfo().ams(), 3);
    EXPECT_EQ(fm.lfo().fms(), 5);
}

TEST_F(SettingsCommandsTest, UserToneEditsMergeByParameterAndOperator)
{
    using Edit = std::function<void(OPLSettings&)>;
    const auto dr = [](int op, int v) -> Edit {
        return [op, v](OPLSettings& s) { s.operators()[op].envelopeSettings().setDr(v); };
    };
    const auto tl = [](int v) -> Edit { return [v](OPLSettings& s) { s.setTl(v); }; };
    const Edit egType = [](OPLSettings& s) {
        OPLEnvelopeSettings& envelope = s.operators()[0].envelopeSettings();
        // Flips between types 0 and 1, so the edit changes the value whatever the type was.
        envelope.setType(envelope.type() == 0 ? OPLEnvelopeSettings::EGType(1) : OPLEnvelopeSettings::EGType(0));
    };
    struct Run {
        const char* name;
        std::vector<Edit> edits;
        int steps;
    };
    // TL edits join a step begun by DR, while a change of type after DR stands alone. Operator 0,
    // operator 1 and operator 0 again give two steps, so returning to an earlier operator does not
    // carry on one long step.
    const Run runs[] = {
        {"DR0, DR1, DR0", {dr(0, 3), dr(1, 4), dr(0, 5)}, 2},
        {"DR, TL, TL", {dr(0, 3), tl(20), tl(21)}, 1},
        {"DR, EG type", {dr(0, 3), egType}, 2},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        stack.clear();
        OPLSettings tone;
        for (const Edit& edit : run.edits) {
            OPLSettings value = tone;
            edit(value);
            stack.push(new EditOPLSettingsCommand(&host, tone, value));
        }
        EXPECT_EQ(stack.count(), run.steps);
        while (stack.canUndo()) {
            stack.undo();
        }
        EXPECT_TRUE(tone == OPLSettings());
    }
}

// The last argument asks the command to join the step on top. In this one step a goes from 1 to 10
// to 30 and b from 2 to 20. Undo has to leave a at 1; writing the old values back in push order
// would set 1 and then 10.
TEST_F(SettingsCommandsTest, PcmChainIsOneStepAndARepeatedTargetEndsOnItsFirstValue)
{
    PCMChannelSettings a;
    PCMChannelSettings b;
    a.setSample(60, 1);
    b.setSample(60, 2);
    const PCMChannelSettings aBefore = a;
    const PCMChannelSettings bBefore = b;
    const auto mapped = [](int sample) {
        PCMChannelSettings value;
        value.setSample(60, sample);
        return value;
    };
    stack.push(new SetPCMChannelSettingsCommand(&host, a, mapped(10), false));
    stack.push(new SetPCMChannelSettingsCommand(&host, b, mapped(20), true));
    stack.push(new SetPCMChannelSettingsCommand(&host, a, mapped(30), true));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(a.keySampleMappings().value(60), 30);
    stack.undo();
    EXPECT_TRUE(a == aBefore);
    EXPECT_TRUE(b == bBefore);
    stack.redo();
    EXPECT_EQ(a.keySampleMappings().value(60), 30);
    EXPECT_EQ(b.keySampleMappings().value(60), 20);
    // Without the flag a new step starts.
    stack.push(new SetPCMChannelSettingsCommand(&host, b, mapped(40), false));
    EXPECT_EQ(stack.count(), 2);
}

TEST_F(SettingsCommandsTest, ValueCommandsRestoreTheWholeValueInPlaceAndRefreshAsTheirKind)
{
    FMChannelSettings patch;
    patch.setVolume(70);
    patch.algorithm().setAlgorithm(5);
    FMChannelSettings* address = &fm;
    stack.push(new SetFMChannelSettingsCommand(&host, fm, patch));
    EXPECT_TRUE(fm == patch);
    // The volume is checked beside ==, so the test does not depend on the comparison covering it.
    EXPECT_EQ(fm.volume(), 70);
    stack.undo();
    EXPECT_TRUE(fm == FMChannelSettings());
    EXPECT_EQ(fm.volume(), FMChannelSettings().volume());
    EXPECT_EQ(&fm, address);
    // One refresh for the push and one for the undo. This command uses the settings refresh,
    // whereas the envelope shape command below uses the general one.
    EXPECT_EQ(host.settingsUpdates, 2);
    EXPECT_EQ(host.updates, 0);

    SSGEnvelopeSettings shape;
    SSGEnvelopeSettings changed = shape;
    // Inverting hold makes the new value differ from the default, whichever that is.
    changed.setHold(!shape.hold());
    stack.push(new EditSSGEnvelopeSettingsCommand(&host, shape, changed));
    EXPECT_TRUE(shape == changed);
    EXPECT_EQ(host.updates, 1);
}

// QUndoStack tries to merge a new command only with the one on top, and only if both return the
// same id other than -1. The settings edit lies between two edits of one note, so all three must
// stay separate steps.
TEST_F(SettingsCommandsTest, NoUpdateNoteEditsNeverMergeWithSettingsEdits)
{
    Track track;
    Track::Item* item = track.addItem(0.0f, Note(60, 1.0f, 100));
    stack.push(new EditNoteCommand(&host, item, 0.0f, Note(60, 2.0f, 100)));
    OPNOperatorSettings value = fm.operators()[0];
    value.envelopeSettings().setAr(2);
    stack.push(new EditOPNOperatorSettingsCommand(&host, fm.operators()[0], value));
    stack.push(new EditNoteCommand(&host, item, 0.0f, Note(60, 3.0f, 100)));
    EXPECT_EQ(stack.count(), 3);
}

} // namespace
