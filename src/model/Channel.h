#pragma once

#include <QString>

#include <memory>

class ChannelSettings;

// One voice line of the project: enabled flag, name, the chip voice type, and the instrument.
//
// The settings object is shared by every copy of a Channel value: copying copies the handle, never the
// object, and the object ends with the last Channel that refers to it. Editors and edit commands rely on
// this identity while the project's channel list is copied and rearranged; an edit command that must keep
// an object alive across a type change holds a Channel copy or settingsHandle().
class Channel
{
public:
    enum Type : int {
        TONE = 0,
        NOISE = 1,
        FM = 2,
        SSG = 3,
        MELODY = 4,
        RHYTHM = 5,
        PCM = 6,
    };

    Channel();
    explicit Channel(const QString& name);

    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }

    Type type() const { return m_type; }
    // Replaces the settings by new defaults of the type's class, keeping only the volume. It does so even
    // for the present type.
    void setType(Type type);

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    // Never null.
    ChannelSettings* settings() { return m_settings.get(); }
    const ChannelSettings* settings() const { return m_settings.get(); }

    // Installs a settings object (taking ownership), and the type its class belongs to. The file readers
    // use it for the settings they have read. A null pointer is ignored.
    void setSettings(ChannelSettings* settings);
    // The same for a shared object, so that undo can give a channel back the very object it had.
    void setSettings(const std::shared_ptr<ChannelSettings>& settings);
    // A share of the settings object: it stays alive while the handle is held.
    std::shared_ptr<ChannelSettings> settingsHandle() const { return m_settings; }

    // "TONE" for 0 and for any value outside the seven types.
    static QString channelTypeToString(Type type);
    // Exact, case-sensitive match of the seven names; any other text gives TONE.
    static Type channelTypeFromString(const QString& text);
    // New default settings of the class that belongs to the type (ToneChannelSettings for an unknown one);
    // the caller owns them.
    static ChannelSettings* newSettings(Type type);

private:
    bool m_enabled = true;
    Type m_type = TONE;
    QString m_name;
    std::shared_ptr<ChannelSettings> m_settings;
};
