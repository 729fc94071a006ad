// Feeds arbitrary bytes to the VGM loader and interpreter: as a whole file, or, to reach the
// commands faster, as commands behind a valid header whose chips, version and loop point the
// first bytes choose. Each input loads, plays a few frames, appends twice, plays on and reads
// track info.
#include "emu/Vgm_Emu.h"
#include "emu/cme.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void put_le32(std::vector<uint8_t>& out, size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out[pos + i] = (uint8_t)(value >> (8 * i));
}

std::vector<uint8_t> make_file(const uint8_t* data, size_t size, uint8_t mode)
{
    if (mode & 1)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> file(0x80, 0);
    std::memcpy(file.data(), "Vgm ", 4);
    put_le32(file, 0x08, (mode & 2) ? 0x150 : 0x101);
    // PSG clocks other than the NTSC one round the frame lengths differently.
    put_le32(file, 0x0C, 3579545 + 4099 * (uint32_t)(size % 256));
    if (mode & 4)
        put_le32(file, 0x2C, 7680000);
    if (mode & 8)
        put_le32(file, 0x10, 3579545);
    put_le32(file, 0x34, 0x4C);
    if (mode & 16)
        put_le32(file, 0x1C, 0x80 - 0x1C + (size > 0 ? data[0] % (size + 1) : 0));
    put_le32(file, 0x18, (uint32_t)size * 100);
    file.insert(file.end(), data, data + size);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    uint8_t mode = data[0];
    ++data;
    --size;
    std::vector<uint8_t> file = make_file(data, size, mode);

    cme_emu_t* emu = cme_new_emu(cme_vgm_type, 44100);
    if (!emu)
        return 0;
    // Silence detection would scan up to two seconds at every start: too slow for fuzzing.
    cme_ignore_silence(emu, 1);
    if (mode & 32)
        cme_set_tempo(emu, 0.5 + (mode & 3));
    static_cast<Vgm_Emu*>(emu)->set_pcm_discrete((mode & 64) != 0);
    emu->set_fill_past_end_with_pcm((mode & 128) != 0);
    if (!cme_load_data(emu, file.data(), (long)file.size())) {
        cme_info_t* info = nullptr;
        if (!cme_track_info(emu, &info, 0))
            cme_free_info(info);
        if (!cme_start_track(emu, 0)) {
            static short out[4096];
            for (int i = 0; i < 2 && !cme_track_ended(emu); i++)
                cme_play(emu, 4096, out);
            // The tail of the input again, as live bytes: twice, the second chunk appended
            // before the first has played.
            Mem_File_Reader in(data + size / 2, (long)(size - size / 2));
            emu->append(in);
            Mem_File_Reader again(data + size / 2, (long)(size - size / 2));
            emu->append(again);
            // Where each voice stands for the next append, read through the commands not yet run.
            for (int voice = -1; voice <= Vgm_Emu::pcm_voice_count; voice++)
                static_cast<Vgm_Emu*>(emu)->pcm_voice_next(voice);
            for (int i = 0; i < 2 && !cme_track_ended(emu); i++)
                cme_play(emu, 4096, out);
            cme_warning(emu);
        }
    }
    cme_delete(emu);

    cme_emu_t* info_only = nullptr;
    if (!cme_open_data(file.data(), (long)file.size(), &info_only, cme_info_only)) {
        cme_info_t* info = nullptr;
        if (!cme_track_info(info_only, &info, 0))
            cme_free_info(info);
    }
    cme_delete(info_only);
    return 0;
}
