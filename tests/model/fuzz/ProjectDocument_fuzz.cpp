// Any bytes either decode to a project or fail with the decode error (and its reason); a project that was
// read writes a document that reads back, without refusal, to the same document.
#include "model/BSON.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    QByteArray written;
    try {
        written = BSON::encode(BSON::decodeData(bytes));
    } catch (const char* error) {
        if (std::strncmp(error, BSON::DECODE_ERROR, std::strlen(BSON::DECODE_ERROR)) != 0) {
            std::abort();
        }
        return 0;
    }
    // Whatever the writer wrote, the reader opens: a refusal here escapes and stops the run.
    const Project again = BSON::decodeData(written);
    if (BSON::encode(again) != written) {
        std::abort();
    }
    return 0;
}
