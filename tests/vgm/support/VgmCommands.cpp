/*
 * Splits VGM bytes into one readable text per command, and converts between bytes and hex text.
 * The decoder walks a single position through the buffer and moves it by the full length of each
 * command, payload included, so that it lands on the next opcode. Commands with operands are
 * checked for length before their bytes are read. The decoder must start on an opcode, so a whole
 * file goes through body first.
 */
#include "vgm/support/VgmCommands.h"

#include <cstdio>
#include <sstream>

namespace vgmtest {

namespace {

std::string hexByte(int value)
{
    // Two digits and the terminator fit, since the mask keeps the value to one byte.
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value & 0xFF);
    return text;
}

} // namespace

// Starts from the highest byte, so 71 01 00 00 gives 0x171. The caller makes sure that four bytes
// exist at offset.
quint32 u32(const QByteArray& bytes, int offset)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

Commands decode(const QByteArray& bytes)
{
    Commands out;
    const int size = bytes.size();
    int pos = 0;
    // Goes through quint8 because char may be signed, and 0x97 would then turn negative and match
    // no opcode.
    auto at = [&](int i) { return int(quint8(bytes.at(i))); };
    auto need = [&](int count) { return pos + count <= size; };
    while (pos < size) {
        const int op = at(pos);
        auto unknown = [&]() { out.push_back("?? " + hexByte(op)); };
        if (op == 0x50) {
            if (!need(2))
                return unknown(), out;
            out.push_back("SN " + hexByte(at(pos + 1)));
            pos += 2;
        } else if (op == 0x51 || op == 0x52 || op == 0x53 || op == 0xA0) {
            if (!need(3))
                return unknown(), out;
            const char* chip = op == 0x51 ? "OPLL " : op == 0x52 ? "OPN0 " : op == 0x53 ? "OPN1 " : "AY ";
            out.push_back(chip + hexByte(at(pos + 1)) + " " + hexByte(at(pos + 2)));
            pos += 3;
        } else if (op == 0x61) {
            if (!need(3))
                return unknown(), out;
            // The shift binds before the or: 61 E8 03 gives 0xE8 | 0x300 = 1000.
            out.push_back("WAIT " + std::to_string(at(pos + 1) | at(pos + 2) << 8));
            pos += 3;
        } else if (op == 0x62 || op == 0x63) {
            out.push_back(op == 0x62 ? "WAIT 735" : "WAIT 882");
            pos += 1;
        } else if (op >= 0x70 && op <= 0x7F) {
            // 0x70 waits 1 sample and 0x7F waits 16, which is the opcode less 0x6F.
            out.push_back("WAIT " + std::to_string(op - 0x6F));
            pos += 1;
        } else if (op == 0x81) {
            out.push_back("PCMSTEP");
            pos += 1;
        } else if (op == 0x96) {
            if (!need(5))
                return unknown(), out;
            out.push_back("PCMTICKS " + std::to_string(u32(bytes, pos + 1)));
            pos += 5;
        } else if (op == 0x97) {
            if (!need(6) || at(pos + 1) != 0xFE)
                return unknown(), out;
            const quint32 count = u32(bytes, pos + 2);
            // The sum is 64 bits wide, as a count near 2^32 would wrap a 32-bit sum and pass the
            // check.
            if (quint64(pos) + 6 + count > quint64(size))
                return unknown(), out;
            out.push_back("DACRUN " + std::to_string(count));
            pos += 6 + int(count);
        } else if ((op & 0xF0) == 0xD0) {
            if (!need(3))
                return unknown(), out;
            out.push_back("PCMLEN " + std::to_string(op & 0x0F) + " " + std::to_string(at(pos + 1) | at(pos + 2) << 8));
            pos += 3;
        } else if ((op & 0xF0) == 0xE0) {
            if (!need(5))
                return unknown(), out;
            const quint32 offset = u32(bytes, pos + 1);
            if (offset == 0xFFFFFFFFu)
                out.push_back("PCMSTOP " + std::to_string(op & 0x0F));
            else
                out.push_back("PCMPOS " + std::to_string(op & 0x0F) + " " + std::to_string(offset));
            pos += 5;
        } else if ((op & 0xF0) == 0xF0) {
            if (!need(2))
                return unknown(), out;
            out.push_back("PCMSHIFT " + std::to_string(op & 0x0F) + " " + std::to_string(at(pos + 1)));
            pos += 2;
        } else if (op == 0x67) {
            if (!need(7) || at(pos + 1) != 0x66)
                return unknown(), out;
            const quint32 length = u32(bytes, pos + 3);
            if (quint64(pos) + 7 + length > quint64(size))
                return unknown(), out;
            out.push_back("DATA " + std::to_string(at(pos + 2)) + " " + std::to_string(length));
            pos += 7 + int(length);
        } else if (op == 0x66) {
            out.push_back("END");
            pos += 1;
        } else {
            unknown();
            return out;
        }
    }
    return out;
}

QByteArray body(const QByteArray& file)
{
    // Also keeps the read at 0x34 inside the buffer.
    if (file.size() < 0x40)
        return {};
    // The field counts from its own position: a stored 0xCC puts the commands at 0x34 + 0xCC =
    // 0x100.
    const quint32 dataOffset = 0x34 + u32(file, 0x34);
    if (dataOffset > quint32(file.size()))
        return {};
    return file.mid(int(dataOffset));
}

std::string hex(const QByteArray& bytes)
{
    std::string text;
    for (char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += hexByte(quint8(c));
    }
    return text;
}

QByteArray bytes(const std::string& hexText)
{
    QByteArray out;
    std::istringstream in(hexText);
    std::string pair;
    // Extraction skips whitespace of any length, so empty text gives no bytes. A token such as zz
    // makes std::stoi throw.
    while (in >> pair)
        out.append(char(std::stoi(pair, nullptr, 16)));
    return out;
}

} // namespace vgmtest
