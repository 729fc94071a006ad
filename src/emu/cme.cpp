/*
 * Implements a C interface over the C++ emulator classes, mostly by forwarding to Music_Emu.
 * Opening music first resolves a type from the path's extension or the first four data bytes, then
 * builds an emulator through that type's factory, then loads the data into it. The type table and
 * error strings are static, whereas emulators and track info blocks are heap objects that the
 * caller releases through cme_delete and cme_free_info. Functions returning vorple_err_t use null
 * for success.
 */
#include "emu/cme.h"

#include "emu/Cme_File.h"
#include "emu/Effects_Buffer.h"
#include "emu/Music_Emu.h"
#include "emu/Vgm_Emu.h"
#include "emu/Vgm_File.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

const char kOutOfMemory[] = "Out of memory";
const long kDefaultPlayMs = 150000; // 2.5 minutes for a track of unknown length
const int kTypeFlagEffectsBuffer = 1;
// Leaves room for five characters plus the terminator.
const int kMaxExtension = 6; // bytes of the upper-cased extension field, terminator included

Music_Emu* new_vgm_emu()
{
    // With nothrow, a failed allocation comes back as null, which cme_new_emu passes on to its C
    // callers.
    return new (std::nothrow) Vgm_Emu;
}

Music_Emu* new_vgm_file()
{
    return new (std::nothrow) Vgm_File;
}

const cme_type_t_ vgm_type = {"Sega SMS/Genesis", 1, &new_vgm_emu, &new_vgm_file, "VGM", 1};
// Shares both factories with the VGM entry and differs only in its extension. Only a path can
// select it, because the header table has no VGZ result.
const cme_type_t_ vgz_type = {"Sega SMS/Genesis", 1, &new_vgm_emu, &new_vgm_file, "VGZ", 1};

// The information block handed out by cme_track_info: the public part first.
struct Info_Block {
    // Must stay first: cme_free_info casts a pointer to this member back to the whole block.
    cme_info_t info;
    track_info_t track;
};

} // namespace

extern "C" {

const cme_type_t cme_vgm_type = &vgm_type;
const cme_type_t cme_vgz_type = &vgz_type;

// The list ends with a null entry, which cme_identify_extension relies on to stop its search.
const cme_type_t* cme_type_list(void)
{
    // A function-local static is initialised once, thread-safely.
    static const cme_type_t types[] = {cme_vgm_type, cme_vgz_type, nullptr};
    return types;
}

// Needs at least four readable bytes. The result is an extension rather than a type, so callers
// feed it to cme_identify_extension.
const char* cme_identify_header(void const* header)
{
    const unsigned char* h = static_cast<const unsigned char*>(header);
    struct Magic {
        // Four signature characters plus the literal's terminator; only the first four are
        // compared.
        const char bytes[5];
        const char* extension;
    };
    // Recognising a signature does not mean it can be played: "GYMX" gives "GYM", which matches no
    // entry in cme_type_list and so ends as a null type.
    static const Magic magics[] = {
        {"GBS\x01", "GBS"}, {"GYMX", "GYM"}, {"HESM", "HES"}, {"KSCC", "KSS"}, {"KSSX", "KSS"},
        {"NESM", "NSF"}, {"NSFE", "NSFE"}, {"SAP\x0D", "SAP"}, {"SNES", "SPC"}, {"Vgm ", "VGM"},
        {"ZXAY", "AY"},
    };
    for (const Magic& m : magics) {
        if (std::memcmp(h, m.bytes, 4) == 0)
            return m.extension;
    }
    return "";
}

cme_type_t cme_identify_extension(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    // Without a dot the whole string is taken as the extension, so "VGM" from cme_identify_header
    // works as well as "song.vgm".
    const char* ext = dot ? dot + 1 : path;
    char upper[kMaxExtension];
    size_t n = std::strlen(ext);
    if (n >= (size_t)kMaxExtension)
        n = 0; // too long for the field: no extension
    // The cast to unsigned char matters because toupper is undefined for negative values other
    // than EOF.
    for (size_t i = 0; i < n; i++)
        upper[i] = (char)std::toupper((unsigned char)ext[i]);
    upper[n] = 0;
    for (const cme_type_t* type = cme_type_list(); *type; ++type) {
        if (!std::strcmp(upper, (*type)->file_extension))
            return *type;
    }
    return nullptr;
}

// The file is opened only if the extension is not recognised. An unknown format is not an error
// here: the function returns null and stores a null type.
vorple_err_t cme_identify_file(const char* path, cme_type_t* type_out)
{
    cme_type_t type = cme_identify_extension(path);
    if (!type) {
        Gzip_File_Reader in;
        if (vorple_err_t err = in.open(path))
            return err;
        unsigned char header[4];
        if (vorple_err_t err = in.read(header, sizeof header))
            return err;
        type = cme_identify_extension(cme_identify_header(header));
    }
    if (type_out)
        *type_out = type;
    return nullptr;
}

const char* cme_type_system(cme_type_t type)
{
    assert(type);
    return type->system_label;
}

int cme_type_multitrack(cme_type_t type)
{
    return type->default_tracks != 1;
}

// Null covers a null type, a failed allocation and a refused sample rate alike. The caller owns
// the result.
cme_emu_t* cme_new_emu(cme_type_t type, int rate)
{
    if (!type)
        return nullptr;
    // An info-only object gets neither an output buffer nor a sample rate.
    if (rate == cme_info_only)
        return type->make_info();
    Music_Emu* emu = type->make_emu();
    if (!emu)
        return nullptr;
    Multi_Buffer* buffer = nullptr;
    if (type->type_flags & kTypeFlagEffectsBuffer) {
        buffer = new (std::nothrow) Effects_Buffer(false);
        emu->set_effects_buffer(buffer); // owned by the emulator from here
        if (buffer)
            emu->set_buffer(buffer);
    }
    // A type that needs the effects buffer but could not get one skips set_sample_rate and falls
    // through to the delete.
    if ((!(type->type_flags & kTypeFlagEffectsBuffer) || buffer) && !emu->set_sample_rate(rate))
        return emu;
    delete emu;
    return nullptr;
}

vorple_err_t cme_open_data(void const* data, long size, cme_emu_t** out, int rate)
{
    assert(out && (data || !size));
    *out = nullptr;
    cme_type_t type = nullptr;
    // Shorter data cannot hold a signature, so it is reported as the wrong file type without being
    // read.
    if (size >= 4)
        type = cme_identify_extension(cme_identify_header(data));
    if (!type)
        return cme_wrong_file_type;
    Music_Emu* emu = cme_new_emu(type, rate);
    if (!emu)
        return kOutOfMemory;
    // The emulator reaches the caller only after a successful load; on failure it is deleted and
    // *out stays null.
    vorple_err_t err = cme_load_data(emu, data, size);
    if (err)
        delete emu;
    else
        *out = emu;
    return err;
}

vorple_err_t cme_open_file(const char* path, cme_emu_t** out, int rate)
{
    assert(path && out);
    *out = nullptr;
    Gzip_File_Reader in;
    if (vorple_err_t err = in.open(path))
        return err;

    unsigned char header[4];
    // Stays 0 when the extension settles the type, so the unfilled header array is never used.
    long header_size = 0;
    cme_type_t type = cme_identify_extension(path);
    if (!type) {
        if (vorple_err_t err = in.read(header, sizeof header))
            return err;
        header_size = sizeof header;
        type = cme_identify_extension(cme_identify_header(header));
    }
    if (!type)
        return cme_wrong_file_type;

    Music_Emu* emu = cme_new_emu(type, rate);
    if (!emu)
        return kOutOfMemory;
    // Detection may have consumed the first four bytes of the reader, so they are handed over
    // along with the rest of the stream.
    vorple_err_t err = emu->load_remaining_(header, header_size, in);
    in.close();
    if (err)
        delete emu;
    else
        *out = emu;
    return err;
}

vorple_err_t cme_load_data(cme_emu_t* emu, void const* data, long size)
{
    Mem_File_Reader in(data, size);
    return emu->load(in);
}

vorple_err_t cme_load_file(cme_emu_t* emu, const char* path)
{
    return emu->load_file(path);
}

vorple_err_t cme_load_custom(cme_emu_t* emu, cme_reader_t reader, long size, void* data)
{
    Callback_Reader in(reader, size, data);
    return emu->load(in);
}

vorple_err_t cme_load_m3u(cme_emu_t* emu, const char* path)
{
    return emu->load_m3u(path);
}

vorple_err_t cme_load_m3u_data(cme_emu_t* emu, void const* data, long size)
{
    Mem_File_Reader in(data, size);
    return emu->load_m3u(in);
}

void cme_clear_playlist(cme_emu_t* emu)
{
    emu->clear_playlist();
}

void cme_delete(cme_emu_t* emu)
{
    delete emu;
}

cme_type_t cme_type(cme_emu_t const* emu)
{
    return emu->type();
}

const char* cme_warning(cme_emu_t* emu)
{
    return emu->warning();
}

int cme_track_count(cme_emu_t const* emu)
{
    return emu->track_count();
}

// On success the caller owns the block and must release it with cme_free_info; on failure *out is
// null.
vorple_err_t cme_track_info(cme_emu_t const* emu, cme_info_t** out, int track)
{
    *out = nullptr;
    Info_Block* block = new (std::nothrow) Info_Block;
    if (!block)
        return kOutOfMemory;
    if (vorple_err_t err = emu->track_info(&block->track, track)) {
        delete block;
        return err;
    }

    cme_info_t& info = block->info;
    const track_info_t& t = block->track;
    info.length_ms = (int)t.length_ms;
    info.intro_ms = (int)t.intro_ms;
    info.loop_ms = (int)t.loop_ms;
    long play = t.length_ms;
    // A known length is used as it is; otherwise the intro plus two loops. An intro of 10000 and a
    // loop of 30000 give 70000 ms, while -1 in all three fields sums to -3 and falls back to
    // 150000.
    if (play <= 0) {
        play = t.intro_ms + 2 * t.loop_ms;
        if (play <= 0)
            play = kDefaultPlayMs;
    }
    info.play_ms = (int)play;
    // Walks the members by address, so i4 through i15 must remain adjacent ints in cme_info_t. The
    // string loop below depends on the same layout for s7 through s15.
    for (int* reserved = &info.i4; reserved <= &info.i15; ++reserved)
        *reserved = -1;
    info.system_name = t.system_name;
    info.game_name = t.game_name;
    info.song_name = t.song_name;
    info.author_name = t.author_name;
    info.notice_text = t.notice_text;
    info.comment_text = t.comment_text;
    info.ripper_name = t.ripper_name;
    for (const char** reserved = &info.s7; reserved <= &info.s15; ++reserved)
        *reserved = "";
    *out = &block->info;
    return nullptr;
}

// Accepts only pointers obtained from cme_track_info, or null, which delete ignores.
void cme_free_info(cme_info_t* info)
{
    // The public part is the block's first member.
    delete reinterpret_cast<Info_Block*>(info);
}

vorple_err_t cme_start_track(cme_emu_t* emu, int track)
{
    return emu->start_track(track);
}

vorple_err_t cme_play(cme_emu_t* emu, int count, short* out)
{
    return emu->play(count, out);
}

// Callers choose only the start; the second argument is fixed at 8000.
void cme_set_fade(cme_emu_t* emu, int start_msec)
{
    emu->set_fade(start_msec, 8000);
}

int cme_track_ended(cme_emu_t const* emu)
{
    return emu->track_ended() ? 1 : 0;
}

int cme_tell(cme_emu_t const* emu)
{
    return (int)emu->tell();
}

vorple_err_t cme_seek(cme_emu_t* emu, int msec)
{
    return emu->seek(msec);
}

int cme_voice_count(cme_emu_t const* emu)
{
    return emu->voice_count();
}

const char* cme_voice_name(cme_emu_t const* emu, int index)
{
    // The unsigned comparison also catches negative indexes, since -1 becomes the largest unsigned
    // value. The check disappears when NDEBUG is defined.
    assert((unsigned)index < (unsigned)emu->voice_count());
    return emu->voice_names()[index];
}

void cme_ignore_silence(cme_emu_t* emu, int ignore)
{
    emu->ignore_silence(ignore != 0);
}

void cme_set_tempo(cme_emu_t* emu, double tempo)
{
    emu->set_tempo(tempo);
}

void cme_mute_voice(cme_emu_t* emu, int index, int mute)
{
    emu->mute_voice(index, mute != 0);
}

void cme_mute_voices(cme_emu_t* emu, int mask)
{
    emu->mute_voices(mask);
}

void cme_enable_accuracy(cme_emu_t* emu, int enabled)
{
    emu->enable_accuracy(enabled != 0);
}

void cme_set_stereo_depth(cme_emu_t* emu, double depth)
{
    // The cast gives null for a missing buffer or one of another class, and the call then does
    // nothing.
    if (Effects_Buffer* buffer = dynamic_cast<Effects_Buffer*>(emu->effects_buffer()))
        buffer->set_depth(depth);
}

void cme_set_equalizer(cme_emu_t* emu, cme_equalizer_t const* eq)
{
    // Starting from the current settings keeps every field other than treble and bass unchanged.
    cme_equalizer_t current = emu->equalizer();
    current.treble = eq->treble;
    current.bass = eq->bass;
    emu->set_equalizer(current);
}

void cme_equalizer(cme_emu_t const* emu, cme_equalizer_t* out)
{
    // Fields other than treble and bass are reported as zero, even if the emulator holds other
    // values for them.
    std::memset(out, 0, sizeof *out);
    out->treble = emu->equalizer().treble;
    out->bass = emu->equalizer().bass;
}

void* cme_user_data(cme_emu_t const* emu)
{
    return emu->user_data();
}

void cme_set_user_data(cme_emu_t* emu, void* data)
{
    emu->set_user_data(data);
}

void cme_set_user_cleanup(cme_emu_t* emu, void (*cleanup)(void*))
{
    emu->set_user_cleanup(cleanup);
}

} // extern "C"
