// Builds small VGM files by hand for the engine tests: a 128-byte 1.50 header, commands, and an
// optional GD3 tag.
#ifndef TESTS_EMU_VGM_WRITER_H
#define TESTS_EMU_VGM_WRITER_H

#include <cstdint>
#include <string>
#include <vector>

namespace vgmtest {

using Bytes = std::vector<uint8_t>;

class VgmWriter {
public:
    uint32_t version = 0x150;
    uint32_t sn76489_clock = 3579545;
    uint32_t ym2413_clock = 0;
    uint32_t ym2612_clock = 0;
    uint16_t sn_feedback = 0x0009;
    uint8_t sn_width = 16;
    uint32_t data_offset = 0x4C; // relative to 0x34: commands at 0x80

    // Chip writes.
    VgmWriter& psg(int data);
    VgmWriter& ym2612(int port, int addr, int data);
    VgmWriter& ym2413(int addr, int data);
    VgmWriter& ay(int addr, int data);
    // Waits of any length, as 0x61 commands.
    VgmWriter& wait(uint32_t samples);
    // DAC level (52 2A) and gate (52 2B).
    VgmWriter& dac(int level);
    VgmWriter& dac_gate(bool open);
    // The PCM mixer.
    VgmWriter& data_block(const Bytes& bank, int type = 0);
    VgmWriter& voice_start(int voice, uint32_t offset);
    VgmWriter& voice_stop(int voice);
    VgmWriter& voice_length(int voice, int length);
    VgmWriter& voice_shift(int voice, int shift);
    VgmWriter& ticks(uint32_t count); // 0x96
    VgmWriter& tick_wait(int n); // 0x80 + n
    VgmWriter& dac_run(const Bytes& levels); // 0x97
    VgmWriter& raw(const Bytes& bytes);
    // The loop starts at the next command; end() writes 0x66.
    VgmWriter& loop_mark();
    VgmWriter& end();

    // Samples of every wait written (including ticks and DAC runs).
    uint32_t total() const { return total_; }
    const Bytes& commands() const { return cmds; }

    // The whole file. total samples and loop fields follow the commands unless overridden.
    Bytes file() const;
    Bytes file_with_gd3(const std::vector<std::u16string>& strings) const;

private:
    Bytes header(size_t body, size_t gd3_size) const;
    Bytes cmds;
    uint32_t total_ = 0;
    long loop_pos = -1; // offset in cmds
    uint32_t loop_total = 0; // total at the loop mark
};

void put_le32(Bytes& out, size_t pos, uint32_t value);
uint32_t get_le32(const Bytes& in, size_t pos);

// A GD3 tag from its strings (eleven are expected; fewer are padded with empty ones).
Bytes gd3_tag(const std::vector<std::u16string>& strings);

} // namespace vgmtest

#endif
