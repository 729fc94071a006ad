// Any bytes given to the PCM layout reader either read as a layout or fail with the decode error; a layout
// that was read writes a document that reads back to the same layout.
#include "model/BSON.h"
#include "model/PCMChannelSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    try {
        const std::unique_ptr<PCMChannelSettings> read(BSON::decodePCMLayoutData(bytes));
        const QByteArray written = BSON::encodeSettings(read.get());
        const std::unique_ptr<PCMChannelSettings> again(BSON::decodePCMLayoutData(written));
        if (!(*again == *read)) {
            std::abort();
        }
        // Keys are taken as stored (a map lookup by key never goes astray); sample indexes never negative.
        for (int sample : read->keySampleMappings()) {
            if (sample < 0) {
                std::abort();
            }
        }
    } catch (const char* error) {
        if (std::strncmp(error, BSON::DECODE_ERROR, std::strlen(BSON::DECODE_ERROR)) != 0) {
            std::abort();
        }
    }
    return 0;
}
