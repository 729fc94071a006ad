// Feeds arbitrary bytes to the VGM patch reader, for YM2612 patches and YM2413 user tones: as a whole
// file, or, to reach the commands faster, as commands behind a valid header whose version, data offset
// and clocks the first byte chooses (a clock of a chip of the shared commands switches the reader from
// the device's command lengths to the standard ones).
#include "vgm/VGMPatchReader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void putLe32(QByteArray& out, int pos, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[pos + i] = char(value >> (8 * i));
}

QByteArray makeFile(const uint8_t* data, size_t size, uint8_t mode)
{
    const QByteArray body(reinterpret_cast<const char*>(data), qsizetype(size));
    if (mode & 1)
        return body;
    QByteArray file(0x100, '\0');
    std::memcpy(file.data(), "Vgm ", 4);
    putLe32(file, 0x08, (mode & 2) ? 0x171 : 0x150);
    putLe32(file, 0x0C, 3579545);
    putLe32(file, 0x2C, 7670453);
    // Commands at 0x40 (offset 0), or after the whole header.
    putLe32(file, 0x34, (mode & 4) ? 0 : 0x100 - 0x34);
    if (mode & 8) {
        static const int kSharedClocks[] = {0x60, 0x64, 0x9C, 0xA0, 0xA8, 0xCC, 0xD0};
        putLe32(file, kSharedClocks[(mode >> 4) % 7], 4000000);
    }
    if (mode & 4)
        file.truncate(0x40);
    return file + body;
}

template <typename Found>
void check(const QList<Found>& found)
{
    if (found.size() > VGMPatchReader::kMaxPatches)
        std::abort();
    for (const auto& row : found) {
        if (row.octaves.isEmpty())
            std::abort();
        for (int i = 0; i < row.octaves.size(); ++i) {
            if (row.octaves[i] < 0 || row.octaves[i] > 7 || (i > 0 && row.octaves[i - 1] >= row.octaves[i]))
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray file = makeFile(data + 1, size - 1, data[0]);
    check(VGMPatchReader::readOPNData(file));
    check(VGMPatchReader::readOPLData(file));
    return 0;
}
