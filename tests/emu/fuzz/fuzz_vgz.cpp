// Feeds arbitrary bytes to the engine's file reader, which takes plain and gzip-compressed (VGZ) files
// alike: as the file itself, or gzip-compressed first so that the VGM reader behind zlib sees them, with
// the first byte choosing a lying length trailer, a cut, or a second gzip member. Each file is opened,
// its track info read, and a few frames played; the same file is opened for its info only.
#include "emu/cme.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<uint8_t> gzip(const uint8_t* data, size_t size)
{
    z_stream stream{};
    // 16 + 15: a gzip wrapper around a full window.
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + 15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        std::abort();
    std::vector<uint8_t> out(deflateBound(&stream, (uLong)size));
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = (uInt)size;
    stream.next_out = out.data();
    stream.avail_out = (uInt)out.size();
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        std::abort();
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<uint8_t> make_file(const uint8_t* data, size_t size, uint8_t mode)
{
    if (mode & 1)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> file = gzip(data, size);
    if (mode & 2) {
        // The trailer's length field: anything from the truth to four gigabytes.
        const uint32_t stated = (mode & 16) ? 0xFFFFFFFFu : (uint32_t)size * (mode >> 5);
        for (int i = 0; i < 4; i++)
            file[file.size() - 4 + i] = (uint8_t)(stated >> (8 * i));
    }
    if (mode & 4)
        file.resize(file.size() - std::min<size_t>(file.size(), 1 + (mode >> 3)));
    if (mode & 8) {
        std::vector<uint8_t> second = gzip(data, size / 2);
        file.insert(file.end(), second.begin(), second.end());
    }
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // A folder of its own, removed with its file when the run ends.
    static const struct Scratch {
        Scratch()
        {
            char name[] = "/tmp/fuzz_vgz.XXXXXX";
            if (!mkdtemp(name))
                std::abort();
            folder = name;
            path = folder + "/tune.vgz";
        }
        ~Scratch()
        {
            std::remove(path.c_str());
            std::remove(folder.c_str());
        }
        std::string folder;
        std::string path;
    } scratch;
    const std::string& path = scratch.path;
    const std::vector<uint8_t> file = make_file(data + 1, size - 1, data[0]);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || std::fwrite(file.data(), 1, file.size(), out) != file.size() || std::fclose(out) != 0)
        std::abort();

    cme_type_t type = nullptr;
    cme_identify_file(path.c_str(), &type);

    cme_emu_t* emu = nullptr;
    if (!cme_open_file(path.c_str(), &emu, 44100)) {
        // Silence detection would scan up to two seconds at every start: too slow for fuzzing.
        cme_ignore_silence(emu, 1);
        cme_info_t* info = nullptr;
        if (!cme_track_info(emu, &info, 0))
            cme_free_info(info);
        if (!cme_start_track(emu, 0)) {
            static short samples[4096];
            for (int i = 0; i < 2 && !cme_track_ended(emu); i++)
                cme_play(emu, 4096, samples);
        }
    }
    cme_delete(emu);

    cme_emu_t* info_only = nullptr;
    if (!cme_open_file(path.c_str(), &info_only, cme_info_only)) {
        cme_info_t* info = nullptr;
        if (!cme_track_info(info_only, &info, 0))
            cme_free_info(info);
    }
    cme_delete(info_only);
    return 0;
}
