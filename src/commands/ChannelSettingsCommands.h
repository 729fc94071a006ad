#pragma once

// Commands that assign a whole new value to an instrument settings object in place. The target keeps its
// address; the command holds copies of the old and the new value.

#include "commands/CommandHost.h"
#include "model/AlgorithmSettings.h"
#include "model/FMChannelSettings.h"
#include "model/LFOSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/OPNOperatorSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/SSGEnvelopeSettings.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

// Which refresh follows a step: instrument editors only, or every view (for song-wide values).
enum class SettingsRefresh { ChannelSettings, Everything };

template <typename Value>
class SettingsValueCommand : public QUndoCommand
{
public:
    void undo() override
    {
        *_target = _oldValue;
        refresh();
    }
    void redo() override
    {
        *_target = _newValue;
        refresh();
    }

    Value* target() const { return _target; }

protected:
    // An empty text sets none.
    SettingsValueCommand(CommandHost* window, Value& target, const Value& value, const QString& text,
                         SettingsRefresh refresh)
        : _window(window)
        , _target(&target)
        , _oldValue(target)
        , _newValue(value)
        , _refresh(refresh)
    {
        if (!text.isEmpty()) {
            setText(text);
        }
    }

    void refresh()
    {
        if (_refresh == SettingsRefresh::Everything) {
            _window->doUpdate();
        } else {
            _window->channelSettingsUpdated();
        }
    }

    CommandHost* _window;
    Value* _target;
    Value _oldValue;
    Value _newValue;
    SettingsRefresh _refresh;
};

class EditNoiseChannelSettingsCommand : public SettingsValueCommand<NoiseChannelSettings>
{
public:
    EditNoiseChannelSettingsCommand(CommandHost* window, NoiseChannelSettings& target,
                                    const NoiseChannelSettings& value);
};

// Turning one dial of an operator is one step: see mergeWith.
class EditOPNOperatorSettingsCommand : public SettingsValueCommand<OPNOperatorSettings>
{
public:
    EditOPNOperatorSettingsCommand(CommandHost* window, OPNOperatorSettings& target,
                                   const OPNOperatorSettings& value);
    int id() const override { return 'O'; }
    // Absorbs an edit of one envelope parameter or RS of the same operator; once it has absorbed one
    // parameter, only further edits of that parameter.
    bool mergeWith(const QUndoCommand* other) override;

private:
    int _mergedParameter = 0;
};

class EditAlgorithmSettingsCommand : public SettingsValueCommand<AlgorithmSettings>
{
public:
    EditAlgorithmSettingsCommand(CommandHost* window, AlgorithmSettings& target, const AlgorithmSettings& value);
    int id() const override { return 'A'; }
    // A run of feedback edits is one step; an algorithm change is always a step of its own.
    bool mergeWith(const QUndoCommand* other) override;
};

class EditLFOSettingsCommand : public SettingsValueCommand<LFOSettings>
{
public:
    EditLFOSettingsCommand(CommandHost* window, LFOSettings& target, const LFOSettings& value);
    int id() const override { return 'L'; }
    // Absorbs any edit of AMS or FMS alone.
    bool mergeWith(const QUndoCommand* other) override;
};

class SetFMChannelSettingsCommand : public SettingsValueCommand<FMChannelSettings>
{
public:
    SetFMChannelSettingsCommand(CommandHost* window, FMChannelSettings& target, const FMChannelSettings& value);
};

class EditPCMChannelSettingsCommand : public SettingsValueCommand<PCMChannelSettings>
{
public:
    EditPCMChannelSettingsCommand(CommandHost* window, PCMChannelSettings& target, const PCMChannelSettings& value);
};

class EditSSGChannelSettingsCommand : public SettingsValueCommand<SSGChannelSettings>
{
public:
    EditSSGChannelSettingsCommand(CommandHost* window, SSGChannelSettings& target, const SSGChannelSettings& value);
};

class EditMelodyChannelSettingsCommand : public SettingsValueCommand<MelodyChannelSettings>
{
public:
    EditMelodyChannelSettingsCommand(CommandHost* window, MelodyChannelSettings& target,
                                     const MelodyChannelSettings& value);
};

class EditRhythmChannelSettingsCommand : public SettingsValueCommand<RhythmChannelSettings>
{
public:
    EditRhythmChannelSettingsCommand(CommandHost* window, RhythmChannelSettings& target,
                                     const RhythmChannelSettings& value);
};

class EditSSGEnvelopeSettingsCommand : public SettingsValueCommand<SSGEnvelopeSettings>
{
public:
    EditSSGEnvelopeSettingsCommand(CommandHost* window, SSGEnvelopeSettings& target,
                                   const SSGEnvelopeSettings& value);
};

class EditOPLSettingsCommand : public SettingsValueCommand<OPLSettings>
{
public:
    EditOPLSettingsCommand(CommandHost* window, OPLSettings& target, const OPLSettings& value);
    int id() const override { return 'Q'; }
    // As the OPN operator, over both operators' envelope, MULTI and KSL, then TL and FB; an operator
    // parameter merges only on the operator it first absorbed.
    bool mergeWith(const QUndoCommand* other) override;

private:
    int _mergedParameter = 0;
    int _mergedOperator = -1;
};

// Key-to-sample maps of several PCM settings objects as one step: a command pushed with merge set joins
// the one below it.
class SetPCMChannelSettingsCommand : public QUndoCommand
{
public:
    SetPCMChannelSettingsCommand(CommandHost* window, PCMChannelSettings& target, const PCMChannelSettings& value,
                                 bool merge);
    void undo() override;
    void redo() override;
    int id() const override { return 'R'; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    CommandHost* _window;
    QList<PCMChannelSettings*> _targets;
    QList<PCMChannelSettings> _oldValues;
    QList<PCMChannelSettings> _newValues;
    bool _merge;
};
