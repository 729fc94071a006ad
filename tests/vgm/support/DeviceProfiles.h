#pragma once

#include "settings/VellophoneStudio.h"

namespace vgmtest {

struct NamedProfile {
    const char* name;
    Vellophone_Studio::Profile profile;
};

// The devices a user can compile for, each with its own way of playing PCM; the names are for traces.
inline constexpr NamedProfile kDeviceProfiles[] = {
    {"Lumen", Vellophone_Studio::VellophoneLumenPreset},
    {"Lumen Direct", Vellophone_Studio::VellophoneLumenDirectPreset},
    {"Apex", Vellophone_Studio::VellophoneApexPreset},
    {"Apex Direct", Vellophone_Studio::VellophoneApexDirectPreset},
    {"Genesis", Vellophone_Studio::GenesisPreset},
    {"MSX2", Vellophone_Studio::MSX2Preset},
};

} // namespace vgmtest
