// Any text given to the OPM bank reader parses to patches whose register fields are in range.
#include "model/OPM.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    for (const auto& [name, patch] : OPM::parseOPMText(text)) {
        (void)name;
        if (patch.algorithm().algorithm() < 0 || patch.algorithm().algorithm() > 7 || patch.algorithm().feedback() < 0
            || patch.algorithm().feedback() > 7) {
            std::abort();
        }
        for (const OPNOperatorSettings& op : patch.operators()) {
            if (op.mul() < 0 || op.mul() > 15 || op.envelopeSettings().ar() < 0 || op.envelopeSettings().ar() > 31) {
                std::abort();
            }
        }
    }
    return 0;
}
