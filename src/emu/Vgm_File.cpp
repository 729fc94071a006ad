#include "emu/Vgm_File.h"

#include "emu/cme.h"
#include "model/ByteOrder.h"
#include "model/VGMHeader.h"

#include <cstring>

namespace {

const long kGd3HeaderSize = 12;
const uint32_t kGd3MaxVersion = 0x200;
const int kGd3StringCount = 11;
const int kMaxTextLength = 255;
const uint32_t kOutputRate = 44100; // the stream's samples per second

} // namespace

Vgm_File::Vgm_File()
{
    set_type(cme_vgm_type);
    std::memset(header_, 0, sizeof header_);
}

void Vgm_File::header_info(const unsigned char* h, track_info_t* out)
{
    // Milliseconds as samples x 10 / 441, with the product wrapping in 32 bits like the header.
    uint32_t length = (uint32_t)(VGMHeader::field(h, VGMHeader::kTotalSamplesField) * 10u) / (kOutputRate / 100);
    if (!length)
        return;
    uint32_t loop_samples = VGMHeader::field(h, VGMHeader::kLoopSamplesField);
    if (loop_samples && VGMHeader::field(h, VGMHeader::kLoopOffsetField)) {
        uint32_t loop = (uint32_t)(loop_samples * 10u) / (kOutputRate / 100);
        out->loop_ms = (long)loop;
        // A loop longer than the track leaves no intro rather than a negative one.
        out->intro_ms = loop < length ? (long)(length - loop) : 0;
    } else {
        out->length_ms = (long)length;
        out->intro_ms = (long)length;
        out->loop_ms = 0;
    }
}

void Vgm_File::gd3_info(const unsigned char* data, long size, track_info_t* out)
{
    // In tag order; the Japanese forms (odd positions before the date) are skipped.
    char* const fields[kGd3StringCount] = {
        out->song_name, nullptr, out->game_name, nullptr, out->system_name, nullptr,
        out->author_name, nullptr, out->notice_text, out->ripper_name, out->comment_text,
    };
    long pos = 0;
    for (char* field : fields) {
        char text[kMaxTextLength + 1];
        int length = 0;
        while (pos + 1 < size) {
            unsigned unit = ByteOrder::readLE16(data + pos);
            pos += 2;
            if (!unit)
                break;
            if (length < kMaxTextLength)
                text[length++] = (unit >> 8) ? '?' : (char)unit;
        }
        if (pos + 1 >= size)
            pos = size; // an odd last byte is no unit
        text[length] = 0;
        if (field && length)
            std::memcpy(field, text, (size_t)length + 1);
    }
}

bool Vgm_File::gd3_valid(const unsigned char* tag, long room, long* data_size)
{
    if (room < kGd3HeaderSize || std::memcmp(tag, "Gd3 ", 4) != 0)
        return false;
    if (ByteOrder::readLE32(tag + 4) >= kGd3MaxVersion)
        return false;
    uint32_t size = ByteOrder::readLE32(tag + 8);
    if ((int64_t)size > (int64_t)room - kGd3HeaderSize)
        return false;
    *data_size = (long)size;
    return true;
}

vorple_err_t Vgm_File::load_(Data_Reader& in)
{
    gd3.clear();
    long remain = in.remain();
    if (remain <= header_size)
        return cme_wrong_file_type;
    if (vorple_err_t err = in.read(header_, header_size))
        return err;
    if (std::memcmp(header_, "Vgm ", 4) != 0)
        return cme_wrong_file_type;

    // The tag lies at 0x14 + the offset field, skip bytes beyond the header copy; a field below
    // 0x2C wraps to a huge skip and so names no tag.
    uint32_t skip = VGMHeader::field(header_, VGMHeader::kGd3OffsetField) - 0x2Cu;
    int64_t rest = (int64_t)remain - header_size - skip;
    if (skip != 0 && rest >= kGd3HeaderSize) {
        if (vorple_err_t err = in.skip((long)skip))
            return err;
        unsigned char tag[kGd3HeaderSize];
        if (vorple_err_t err = in.read(tag, kGd3HeaderSize))
            return err;
        long size = 0;
        if (gd3_valid(tag, (long)rest, &size)) {
            if (vorple_err_t err = gd3.resize((size_t)size))
                return err;
            if (vorple_err_t err = in.read(gd3.begin(), size))
                return err;
        }
    }
    return nullptr;
}

vorple_err_t Vgm_File::track_info_(track_info_t* out, int) const
{
    header_info(header_, out);
    if (gd3.size())
        gd3_info(gd3.begin(), (long)gd3.size(), out);
    return nullptr;
}
