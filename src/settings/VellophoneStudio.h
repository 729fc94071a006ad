// Settings keys, their fixed values and the target-device profiles shared by every reader of the settings.
#ifndef VELLOPHONE_STUDIO_H
#define VELLOPHONE_STUDIO_H

#include <QString>

class QSettings;

namespace Vellophone_Studio {

// How PCM samples reach the target device.
enum class PCMStrategy : int { None = 0, Inline = 1, Sequential = 2, Random = 3 };

// What a target device understands; copied by value into compilers, workers and devices.
class Profile {
public:
    constexpr Profile(PCMStrategy strategy, bool isVellophone, bool discretePCM, bool usePCMSRAM)
        : isVellophone_(isVellophone), pcmStrategy_(strategy), discretePCM_(discretePCM), usePCMSRAM_(usePCMSRAM)
    {
    }

    constexpr bool isVellophone() const { return isVellophone_; }
    constexpr PCMStrategy pcmStrategy() const { return pcmStrategy_; }
    constexpr bool discretePCM() const { return discretePCM_; }
    constexpr bool usePCMSRAM() const { return usePCMSRAM_; }

    constexpr bool operator==(const Profile& other) const
    {
        return isVellophone_ == other.isVellophone_ && pcmStrategy_ == other.pcmStrategy_
            && discretePCM_ == other.discretePCM_ && usePCMSRAM_ == other.usePCMSRAM_;
    }
    constexpr bool operator!=(const Profile& other) const { return !(*this == other); }

private:
    bool isVellophone_;
    PCMStrategy pcmStrategy_;
    bool discretePCM_;
    bool usePCMSRAM_;
};

inline const QString Organization = QStringLiteral("Quillmark");
inline const QString Application = QStringLiteral("Vellophone Studio");

inline const QString DeviceKey = QStringLiteral("device");
inline const QString IsVellophoneKey = QStringLiteral("isVellophone");
inline const QString PCMStrategyKey = QStringLiteral("pcmStrategy");
inline const QString DiscretePCMKey = QStringLiteral("discretePCM");
inline const QString UsePCMSRAMKey = QStringLiteral("usePCMSRAM");
inline const QString OutputDeviceKey = QStringLiteral("outputDevice");
inline const QString EqualizerBassKey = QStringLiteral("equalizer/bass");
inline const QString EqualizerTrebleKey = QStringLiteral("equalizer/treble");
// The stored key really is spelled "buffser"; existing settings depend on it.
inline const QString AudioBufferSizeKey = QStringLiteral("buffserSize/audio");
inline const QString ReadBufferSizeKey = QStringLiteral("buffserSize/read");
inline const QString InteractiveReadBufferSizeKey = QStringLiteral("buffserSize/read/interactive");
inline const QString NumberOfVellophonesKey = QStringLiteral("layout/quantity");
inline const QString Vellophone1Key = QStringLiteral("layout/vellophone1");
inline const QString Vellophone2Key = QStringLiteral("layout/vellophone2");
inline const QString MIDIPadsKey = QStringLiteral("midiPads");

// Profile names, stored under DeviceKey.
inline const QString VellophoneLumen = QStringLiteral("lumen");
inline const QString VellophoneLumenDirect = QStringLiteral("lumenDirect");
inline const QString VellophoneApex = QStringLiteral("apex");
inline const QString VellophoneApexDirect = QStringLiteral("apexDirect");
inline const QString Genesis = QStringLiteral("genesis");
inline const QString MSX2 = QStringLiteral("msx2");

// Strategy names, stored under PCMStrategyKey.
inline const QString None = QStringLiteral("none");
inline const QString Inline = QStringLiteral("inline");
inline const QString Sequential = QStringLiteral("sequential");
inline const QString Random = QStringLiteral("random");

// Role values of the layout slots.
inline const QString Emulator = QStringLiteral("emulator");
inline const QString VellophoneDirect = QStringLiteral("vellophoneDirect");

inline constexpr Profile VellophoneLumenPreset{PCMStrategy::Sequential, true, true, false};
inline constexpr Profile VellophoneLumenDirectPreset{PCMStrategy::Inline, true, true, false};
inline constexpr Profile VellophoneApexPreset{PCMStrategy::Random, true, true, true};
inline constexpr Profile VellophoneApexDirectPreset{PCMStrategy::Random, true, true, true};
inline constexpr Profile GenesisPreset{PCMStrategy::Sequential, false, false, false};
inline constexpr Profile MSX2Preset{PCMStrategy::None, false, false, false};

// Exact, case-sensitive: any text but the first three names means Random.
PCMStrategy pcmStrategyFromString(const QString& text);
QString pcmStrategyToString(PCMStrategy strategy);

// The profile in force, read from the four profile keys (never from the stored profile name).
Profile profileFromSettings(const QSettings& settings);
// Same, from the program's own settings store.
Profile profileFromSettings();

// The preset of a stored profile name; unknown names give the Apex preset, the default device.
Profile presetForDevice(const QString& deviceName);

} // namespace Vellophone_Studio

#endif
