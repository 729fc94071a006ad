// Any bytes given to the patch readers (.opn and .opl) either read as a patch of that kind or fail with
// the decode error; a patch that was read writes a document that reads back to the same patch.
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

template <typename Settings, typename Decode>
void roundTrip(const QByteArray& bytes, const Decode& decode)
{
    try {
        const std::unique_ptr<Settings> read(decode(bytes));
        const QByteArray written = BSON::encodeSettings(read.get());
        const std::unique_ptr<Settings> again(decode(written));
        if (!(*again == *read)) {
            std::abort();
        }
    } catch (const char* error) {
        if (std::strncmp(error, BSON::DECODE_ERROR, std::strlen(BSON::DECODE_ERROR)) != 0) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    roundTrip<FMChannelSettings>(bytes, BSON::decodeOPNPatchData);
    roundTrip<OPLSettings>(bytes, BSON::decodeOPLPatchData);
    return 0;
}
