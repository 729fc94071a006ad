/*
 * Replaces instrument settings values in place and folds runs of small edits into single undo
 * steps. Most classes here only choose a text and a refresh kind; SettingsValueCommand does the
 * assigning. The logic sits in the mergeWith methods: QUndoStack redoes a new command, then offers
 * it to the one below if both have the same id, and deletes it when the answer is true. The older
 * command must therefore take over the newer value before it returns true, while its old value
 * stays, so that undo goes back to before the whole run. Targets are told apart by address.
 */
#include "commands/ChannelSettingsCommands.h"

#include "commands/CommandHost.h"

#include <QCoreApplication>

#include <functional>

namespace {

QString editChannelSettingsText()
{
    return QCoreApplication::translate("Commands", "edit channel settings");
}

QString setChannelSettingsText()
{
    return QCoreApplication::translate("Commands", "set channel settings");
}

} // namespace

// Has no id() of its own, and QUndoStack does not try to merge commands with the default id of -1,
// so each edit stays a separate step.
EditNoiseChannelSettingsCommand::EditNoiseChannelSettingsCommand(CommandHost* window, NoiseChannelSettings& target,
                                                                 const NoiseChannelSettings& value)
    : SettingsValueCommand(window, target, value, editChannelSettingsText(), SettingsRefresh::ChannelSettings)
{
}

EditOPNOperatorSettingsCommand::EditOPNOperatorSettingsCommand(CommandHost* window, OPNOperatorSettings& target,
                                                               const OPNOperatorSettings& value)
    : SettingsValueCommand(window, target, value, editChannelSettingsText(), SettingsRefresh::ChannelSettings)
{
}

// Finds out which parameter the newer edit changed by trial: it puts one parameter of theirs at a
// time into a copy of _newValue and looks for a full match. With AR 10 and D1R 5 here, an edit to
// AR 12 and D1R 5 matches at the first entry and is absorbed as parameter 1. A following D1R edit
// matches as parameter 3 and is refused.
bool EditOPNOperatorSettingsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditOPNOperatorSettingsCommand*>(other);
    // A different operator's settings object means a different dial, even when the values agree.
    if (!edit || edit->_target != _target) {
        return false;
    }
    // References into the other command, used by the lambdas; they are needed only during this
    // call, while that command still exists.
    const OPNOperatorSettings& theirs = edit->_newValue;
    const OPNEnvelopeSettings& envelope = theirs.envelopeSettings();
    // AR, T1L, D1R, T2L, D2R, RR, RS: parameters 1 to 7.
    const std::function<void(OPNOperatorSettings&)> parameters[] = {
        [&](OPNOperatorSettings& s) { s.envelopeSettings().setAr(envelope.ar()); },
        [&](OPNOperatorSettings& s) { s.envelopeSettings().setT1l(envelope.t1l()); },
        [&](OPNOperatorSettings& s) { s.envelopeSettings().setD1r(envelope.d1r()); },
        [&](OPNOperatorSettings& s) { s.envelopeSettings().setT2l(envelope.t2l()); },
        [&](OPNOperatorSettings& s) { s.envelopeSettings().setD2r(envelope.d2r()); },
        [&](OPNOperatorSettings& s) { s.envelopeSettings().setRr(envelope.rr()); },
        [&](OPNOperatorSettings& s) { s.setRs(theirs.rs()); },
    };
    // The bound has to equal the length of the table, and an entry's position gives its parameter
    // number.
    for (int i = 0; i < 7; ++i) {
        // A fresh copy each time, so that exactly one parameter is exchanged per comparison.
        OPNOperatorSettings candidate = _newValue;
        parameters[i](candidate);
        if (candidate == theirs) {
            const int parameter = i + 1;
            // 0 means nothing has been absorbed yet; real numbers start at 1.
            if (_mergedParameter != 0 && _mergedParameter != parameter) {
                return false;
            }
            _mergedParameter = parameter;
            _newValue = theirs;
            return true;
        }
    }
    // No single parameter explains the difference, so the newer edit remains its own step.
    return false;
}

EditAlgorithmSettingsCommand::EditAlgorithmSettingsCommand(CommandHost* window, AlgorithmSettings& target,
                                                           const AlgorithmSettings& value)
    : SettingsValueCommand(window, target, value, editChannelSettingsText(), SettingsRefresh::ChannelSettings)
{
}

bool EditAlgorithmSettingsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditAlgorithmSettingsCommand*>(other);
    if (!edit || edit->_target != _target) {
        return false;
    }
    // The old value with only the new algorithm put in. If that equals _newValue, this command
    // changed nothing but the algorithm and must not absorb anything: from algorithm 2, feedback 3
    // to algorithm 4, feedback 3 is such a case. The same test ends a run that has come back to
    // its starting feedback.
    AlgorithmSettings algorithmOnly = _oldValue;
    algorithmOnly.setAlgorithm(_newValue.algorithm());
    if (algorithmOnly == _newValue) {
        return false;
    }
    // The newer edit may differ in feedback only. From algorithm 2, feedback 5, an edit to
    // feedback 6 is absorbed, but one to algorithm 5 is not, as the candidate keeps algorithm 2.
    AlgorithmSettings candidate = _newValue;
    candidate.setFeedback(edit->_newValue.feedback());
    if (candidate != edit->_newValue) {
        return false;
    }
    _newValue = edit->_newValue;
    return true;
}

EditLFOSettingsCommand::EditLFOSettingsCommand(CommandHost* window, LFOSettings& target, const LFOSettings& value)
    : SettingsValueCommand(window, target, value, editChannelSettingsText(), SettingsRefresh::ChannelSettings)
{
}

bool EditLFOSettingsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditLFOSettingsCommand*>(other);
    if (!edit || edit->_target != _target) {
        return false;
    }
    // One candidate per parameter; the edit is absorbed if either matches. From AMS 1, FMS 2, an
    // edit to AMS 3, FMS 2 matches withAms. An edit to AMS 3, FMS 4 matches neither and stays
    // separate. Which parameter matched is not remembered, so AMS and FMS edits may alternate
    // within one step.
    LFOSettings withAms = _newValue;
    withAms.setAMS(edit->_newValue.ams());
    LFOSettings withFms = _newValue;
    withFms.setFMS(edit->_newValue.fms());
    if (withAms != edit->_newValue && withFms != edit->_newValue) {
        return false;
    }
    _newValue = edit->_newValue;
    return true;
}

// Used for a whole loaded instrument, hence the "set" text instead of "edit". It has no id(), so
// it never merges.
SetFMChannelSettingsCommand::SetFMChannelSettingsCommand(CommandHost* window, FMChannelSettings& target,
                                                         const FMChannelSettings& value)
    : SettingsValueCommand(window, target, value, setChannelSettingsText(), SettingsRefresh::ChannelSettings)
{
}

EditPCMChannelSettingsCommand::EditPCMChannelSettingsCommand(CommandHost* window, PCMChannelSettings& target,
                                                             const PCMChannelSettings& value)
    : SettingsValueCommand(window, target, value, editChannelSettingsText(), SettingsRefresh::ChannelSettings)
{
}

// Passes no text, so the command's text stays unset; the melody and rhythm commands below do the
// same.
EditSSGChannelSettingsCommand::EditSSGChannelSettingsCommand(CommandHost* window, SSGChannelSettings& target,
                                                             const SSGChannelSettings& value)
    : SettingsValueCommand(window, target, value, QString(), SettingsRefresh::ChannelSettings)
{
}

EditMelodyChannelSettingsCommand::EditMelodyChannelSettingsCommand(CommandHost* window,
                                                                   MelodyChannelSettings& target,
                                                                   const MelodyChannelSettings& value)
    : SettingsValueCommand(window, target, value, QString(), SettingsRefresh::ChannelSettings)
{
}

EditRhythmChannelSettingsCommand::EditRhythmChannelSettingsCommand(CommandHost* window,
                                                                   RhythmChannelSettings& target,
                                                                   const RhythmChannelSettings& value)
    : SettingsValueCommand(window, target, value, QString(), SettingsRefresh::ChannelSettings)
{
}

// Ends in doUpdate(), so every view is refreshed and not only the instrument editors.
EditSSGEnvelopeSettingsCommand::EditSSGEnvelopeSettingsCommand(CommandHost* window, SSGEnvelopeSettings& target,
                                                               const SSGEnvelopeSettings& value)
    : SettingsValueCommand(window, target, value, QCoreApplication::translate("Commands", "edit SSG envelope shape"),
                           SettingsRefresh::Everything)
{
}

EditOPLSettingsCommand::EditOPLSettingsCommand(CommandHost* window, OPLSettings& target, const OPLSettings& value)
    : SettingsValueCommand(window, target, value, QCoreApplication::translate("Commands", "edit user tone"),
                           SettingsRefresh::Everything)
{
}

// The same trial as for the OPN operator, with the operator index as a second part of the key.
// After an absorbed AR edit on operator 1, an AR edit on operator 0 matches as parameter 1 but is
// refused because the operator differs.
bool EditOPLSettingsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* edit = dynamic_cast<const EditOPLSettingsCommand*>(other);
    if (!edit || edit->_target != _target) {
        return false;
    }
    const OPLSettings& theirs = edit->_newValue;
    // AR, DR, SL, RR, MULTI, KSL of an operator: parameters 1 to 6; TL 7 and FB 8 of the patch.
    constexpr int kOperatorParameters = 6;
    // Numbered after the six operator parameters, so that one _mergedParameter can hold either
    // kind and a TL run refuses a following AR edit.
    constexpr int kTl = 7;
    constexpr int kFb = 8;
    for (int op = 0; op < 2; ++op) {
        const OPLOperatorSettings& source = theirs.operators()[op];
        const OPLEnvelopeSettings& envelope = source.envelopeSettings();
        for (int p = 1; p <= kOperatorParameters; ++p) {
            OPLSettings candidate = _newValue;
            // A reference into candidate, so the switch alters the copy that is compared below.
            OPLOperatorSettings& target = candidate.operators()[op];
            switch (p) {
            case 1: target.envelopeSettings().setAr(envelope.ar()); break;
            case 2: target.envelopeSettings().setDr(envelope.dr()); break;
            case 3: target.envelopeSettings().setSl(envelope.sl()); break;
            case 4: target.envelopeSettings().setRr(envelope.rr()); break;
            case 5: target.setMulti(source.multi()); break;
            case 6: target.setKsl(source.ksl()); break;
            }
            if (candidate == theirs) {
                // The operator's "none yet" is -1, because 0 is a real operator index; for
                // parameters 0 is free.
                if ((_mergedParameter != 0 && _mergedParameter != p) || (_mergedOperator != -1 && _mergedOperator != op)) {
                    return false;
                }
                _mergedParameter = p;
                _mergedOperator = op;
                _newValue = theirs;
                return true;
            }
        }
    }
    // TL and FB belong to the whole patch, so _mergedOperator is neither tested nor set here.
    for (int p : {kTl, kFb}) {
        OPLSettings candidate = _newValue;
        if (p == kTl) {
            candidate.setTl(theirs.tl());
        } else {
            candidate.setFb(theirs.fb());
        }
        if (candidate == theirs) {
            if (_mergedParameter != 0 && _mergedParameter != p) {
                return false;
            }
            _mergedParameter = p;
            _newValue = theirs;
            return true;
        }
    }
    return false;
}

// Starts with one entry in each of three parallel lists; mergeWith adds more. The old value is
// copied here, before redo, so the command has to be made while the target still holds what undo
// should bring back.
SetPCMChannelSettingsCommand::SetPCMChannelSettingsCommand(CommandHost* window, PCMChannelSettings& target,
                                                           const PCMChannelSettings& value, bool merge)
    : _window(window)
    , _targets {&target}
    , _oldValues {target}
    , _newValues {value}
    , _merge(merge)
{
    setText(setChannelSettingsText());
}

void SetPCMChannelSettingsCommand::redo()
{
    for (int i = 0; i < _targets.size(); ++i) {
        *_targets[i] = _newValues[i];
    }
    // One refresh after all targets are written, however many were merged in.
    _window->channelSettingsUpdated();
}

// If one object went from 1 to 2 and then from 2 to 3, its old values are 1 and 2: going backwards
// writes 2, then 1.
void SetPCMChannelSettingsCommand::undo()
{
    // Backwards, so that a target named twice ends on its value from before the first change.
    for (int i = int(_targets.size()) - 1; i >= 0; --i) {
        *_targets[i] = _oldValues[i];
    }
    _window->channelSettingsUpdated();
}

bool SetPCMChannelSettingsCommand::mergeWith(const QUndoCommand* other)
{
    const auto* set = dynamic_cast<const SetPCMChannelSettingsCommand*>(other);
    // The newer command's flag decides; this one's own flag is not looked at. Targets are not
    // compared, since joining different objects is the purpose: a first command without merge,
    // followed by others with it, becomes one step.
    if (!set || !set->_merge) {
        return false;
    }
    // All three lists grow together, which keeps entry i of each about the same target. Nothing is
    // assigned here, as the stack has already redone the newer command.
    _targets.append(set->_targets);
    _oldValues.append(set->_oldValues);
    _newValues.append(set->_newValues);
    return true;
}
