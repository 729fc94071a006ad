// Any bytes given to the ROM reader: the header checks decide, a file that passes has every sample inside
// it, and the editing operations keep the header consistent with the data.
#include "model/ROM.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    ROM::File file = ROM::loadData(QStringLiteral("fuzz.rom"), bytes);
    if (!file.usable()) {
        if (!file.bytes.isEmpty() || file.rom.count() != 0) {
            std::abort();
        }
        return 0;
    }
    ROM& rom = file.rom;
    if (rom.fileSize() != uint32_t(bytes.size())) {
        std::abort();
    }
    uint32_t previous = 0;
    for (int i = 0; i < rom.count(); ++i) {
        const uint32_t offset = rom.offsets()[i];
        if (offset < previous || offset > rom.fileSize()) {
            std::abort();
        }
        previous = offset;
        rom.size(i);
    }
    while (rom.count() > 0) {
        rom.remove(rom.count() / 2);
        rom.header();
    }
    return 0;
}
