// Any bytes either decode to a project or fail with the decode error; a project that was read writes a
// document that reads back to the same document.
#include "model/BSON.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    try {
        const Project project = BSON::decodeData(bytes);
        const QByteArray written = BSON::encode(project);
        const Project again = BSON::decodeData(written);
        if (BSON::encode(again) != written) {
            std::abort();
        }
    } catch (const char* error) {
        if (std::strcmp(error, BSON::DECODE_ERROR) != 0) {
            std::abort();
        }
    }
    return 0;
}
