/*
 * Collects VGM commands in a byte vector while keeping count of the samples they last, then puts a
 * header in front that is worked out from both. The command methods append and return the writer,
 * so that calls can be chained in playing order. Building the file changes nothing in the writer,
 * so public header fields can be altered between two builds. The end command must be added by the
 * caller, since building the file does not append it.
 */
#include "emu/support/VgmWriter.h"

namespace vgmtest {

// Overwrites four bytes in place and does not grow the vector, so pos + 4 must lie within it.
void put_le32(Bytes& out, size_t pos, uint32_t value)
{
    for (int i = 0; i < 4; i++)
        out[pos + i] = (uint8_t)(value >> (8 * i));
}

uint32_t get_le32(const Bytes& in, size_t pos)
{
    return in[pos] | (uint32_t)in[pos + 1] << 8 | (uint32_t)in[pos + 2] << 16 | (uint32_t)in[pos + 3] << 24;
}

// Writes the lowest bytes of value first and drops what does not fit: 0x12345 in two bytes is 45
// 23.
static void append_le(Bytes& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back((uint8_t)(value >> (8 * i)));
}

VgmWriter& VgmWriter::psg(int data)
{
    cmds.insert(cmds.end(), {0x50, (uint8_t)data});
    return *this;
}

VgmWriter& VgmWriter::ym2612(int port, int addr, int data)
{
    // Any port other than 0 selects the second register bank.
    cmds.insert(cmds.end(), {(uint8_t)(port ? 0x53 : 0x52), (uint8_t)addr, (uint8_t)data});
    return *this;
}

VgmWriter& VgmWriter::ym2413(int addr, int data)
{
    cmds.insert(cmds.end(), {0x51, (uint8_t)addr, (uint8_t)data});
    return *this;
}

VgmWriter& VgmWriter::ay(int addr, int data)
{
    cmds.insert(cmds.end(), {0xA0, (uint8_t)addr, (uint8_t)data});
    return *this;
}

VgmWriter& VgmWriter::wait(uint32_t samples)
{
    total_ += samples;
    while (samples) {
        // One command holds 16 bits, so 100000 samples become 65535 and 34465. A wait of 0 writes
        // nothing.
        uint32_t n = samples > 0xFFFF ? 0xFFFF : samples;
        cmds.push_back(0x61);
        append_le(cmds, n, 2);
        samples -= n;
    }
    return *this;
}

VgmWriter& VgmWriter::dac(int level)
{
    // Sets the level without taking time; a wait must follow for it to last.
    return ym2612(0, 0x2A, level);
}

VgmWriter& VgmWriter::dac_gate(bool open)
{
    return ym2612(0, 0x2B, open ? 0x80 : 0x00);
}

VgmWriter& VgmWriter::data_block(const Bytes& bank, int type)
{
    cmds.insert(cmds.end(), {0x67, 0x66, (uint8_t)type});
    append_le(cmds, (uint32_t)bank.size(), 4);
    cmds.insert(cmds.end(), bank.begin(), bank.end());
    return *this;
}

VgmWriter& VgmWriter::voice_start(int voice, uint32_t offset)
{
    // The voice number is part of the opcode and must stay below 16, here and in the length and
    // shift commands: 0xD0 + 16 would already be a start command.
    cmds.push_back((uint8_t)(0xE0 + voice));
    append_le(cmds, offset, 4);
    return *this;
}

VgmWriter& VgmWriter::voice_stop(int voice)
{
    // A stop is the start command with all offset bits set.
    return voice_start(voice, 0xFFFFFFFFu);
}

VgmWriter& VgmWriter::voice_length(int voice, int length)
{
    cmds.push_back((uint8_t)(0xD0 + voice));
    append_le(cmds, (uint32_t)length, 2);
    return *this;
}

VgmWriter& VgmWriter::voice_shift(int voice, int shift)
{
    cmds.insert(cmds.end(), {(uint8_t)(0xF0 + voice), (uint8_t)shift});
    return *this;
}

VgmWriter& VgmWriter::ticks(uint32_t count)
{
    cmds.push_back(0x96);
    append_le(cmds, count, 4);
    // A count with bit 31 set is written as given but adds nothing to the total, so a file can
    // carry one without spoiling its header.
    if ((int32_t)count > 0)
        total_ += count;
    return *this;
}

VgmWriter& VgmWriter::tick_wait(int n)
{
    // n must stay within 0 to 15 to remain in this opcode range.
    cmds.push_back((uint8_t)(0x80 + n));
    total_ += (uint32_t)n;
    return *this;
}

VgmWriter& VgmWriter::dac_run(const Bytes& levels)
{
    cmds.insert(cmds.end(), {0x97, 0xFE});
    append_le(cmds, (uint32_t)levels.size(), 4);
    cmds.insert(cmds.end(), levels.begin(), levels.end());
    // Each level lasts two samples: 100 levels add 200 to the total.
    total_ += 2 * (uint32_t)levels.size();
    return *this;
}

VgmWriter& VgmWriter::raw(const Bytes& bytes)
{
    // The bytes are not interpreted, so waits among them are missing from the total.
    cmds.insert(cmds.end(), bytes.begin(), bytes.end());
    return *this;
}

VgmWriter& VgmWriter::loop_mark()
{
    // Position and time are noted together, since the header needs both. A second mark replaces
    // the first.
    loop_pos = (long)cmds.size();
    loop_total = total_;
    return *this;
}

VgmWriter& VgmWriter::end()
{
    cmds.push_back(0x66);
    return *this;
}

Bytes VgmWriter::header(size_t body, size_t gd3_size) const
{
    Bytes h(0x80, 0);
    h[0] = 'V';
    h[1] = 'g';
    h[2] = 'm';
    h[3] = ' ';
    // Offsets in the header count from their own field. With 100 bytes of commands and no tag the
    // end offset is 128 + 100 - 4 = 224.
    put_le32(h, 0x04, (uint32_t)(0x80 + body + gd3_size - 4));
    put_le32(h, 0x08, version);
    put_le32(h, 0x0C, sn76489_clock);
    put_le32(h, 0x10, ym2413_clock);
    put_le32(h, 0x14, gd3_size ? (uint32_t)(0x80 + body - 0x14) : 0);
    put_le32(h, 0x18, total_);
    // A mark before the first command has position 0, so -1 stands for no loop; both loop fields
    // then stay 0.
    if (loop_pos >= 0) {
        put_le32(h, 0x1C, (uint32_t)(0x80 + loop_pos - 0x1C));
        put_le32(h, 0x20, total_ - loop_total);
    }
    h[0x28] = (uint8_t)sn_feedback;
    h[0x29] = (uint8_t)(sn_feedback >> 8);
    h[0x2A] = sn_width;
    put_le32(h, 0x2C, ym2612_clock);
    put_le32(h, 0x34, data_offset);
    return h;
}

Bytes VgmWriter::file() const
{
    Bytes out = header(cmds.size(), 0);
    out.insert(out.end(), cmds.begin(), cmds.end());
    return out;
}

Bytes gd3_tag(const std::vector<std::u16string>& strings)
{
    Bytes data;
    // Eleven strings are written whatever is passed: further ones are ignored, and missing ones
    // leave just their 16-bit terminator. A tag without text is thus 12 + 22 = 34 bytes.
    for (size_t i = 0; i < 11; i++) {
        if (i < strings.size()) {
            for (char16_t c : strings[i])
                append_le(data, c, 2);
        }
        append_le(data, 0, 2);
    }
    Bytes tag = {'G', 'd', '3', ' ', 0x00, 0x01, 0x00, 0x00};
    append_le(tag, (uint32_t)data.size(), 4);
    tag.insert(tag.end(), data.begin(), data.end());
    return tag;
}

Bytes VgmWriter::file_with_gd3(const std::vector<std::u16string>& strings) const
{
    // The tag is built before the header, which needs its size for the end offset.
    Bytes tag = gd3_tag(strings);
    Bytes out = header(cmds.size(), tag.size());
    out.insert(out.end(), cmds.begin(), cmds.end());
    out.insert(out.end(), tag.begin(), tag.end());
    return out;
}

} // namespace vgmtest
