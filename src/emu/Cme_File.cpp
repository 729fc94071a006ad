/*
 * Loads a music file into memory, keeps its track count and lays an optional playlist over its
 * tracks. Each load unloads the old file, runs load_ and ends in post_load, which unloads again on
 * failure. By default load_ reads everything into file_data and hands the block to load_mem_, so a
 * file type overrides whichever of the two suits it. raw_track_count_ counts the file's own
 * tracks, while track_count_ follows the playlist when it has entries. remap_track_ translates
 * between the two numberings.
 */
#include "emu/Cme_File.h"

#include <cstdio>
#include <cstring>

extern "C" const char cme_wrong_file_type[] = "Wrong file type for this emulator";

namespace {
const char kInvalidTrack[] = "Invalid track";
const char kInvalidM3uTrack[] = "Invalid track in m3u playlist";
const char kReadError[] = "Read error";
const char kTooLarge[] = "File too large";
} // namespace

Cme_File::Cme_File()
{
    playlist_warning[0] = 0;
    Cme_File::unload();
}

Cme_File::~Cme_File()
{
    if (user_cleanup_)
        user_cleanup_(user_data_);
}

void Cme_File::unload()
{
    // Comes before the counts are zeroed, because it copies raw_track_count_ back into
    // track_count_.
    clear_playlist();
    file_data.clear();
    track_count_ = 0;
    raw_track_count_ = 0;
}

const char* Cme_File::warning()
{
    // The text may sit in playlist_warning, which a later load_m3u can overwrite.
    const char* text = warning_;
    warning_ = nullptr;
    return text;
}

void Cme_File::pre_load()
{
    unload();
}

void Cme_File::post_load_() {}

vorple_err_t Cme_File::post_load(vorple_err_t err)
{
    // Applies only when loading set no count. On an error the unload below resets it to 0.
    if (!track_count())
        set_track_count(type_ ? type_->default_tracks : 1);
    if (err)
        unload();
    else
        post_load_();
    return err;
}

vorple_err_t Cme_File::load(Data_Reader& in)
{
    pre_load();
    return post_load(load_(in));
}

vorple_err_t Cme_File::load_mem(void const* data, long size)
{
    // Copied into file_data like any other load, so that appended chunks and the loaded file
    // always share one block.
    Mem_File_Reader in(data, size);
    return load(in);
}

vorple_err_t Cme_File::load_file(const char* path)
{
    // The old file is dropped before the new one is opened, so a path that cannot be opened leaves
    // nothing loaded.
    pre_load();
    Gzip_File_Reader in;
    if (vorple_err_t err = in.open(path))
        return err;
    return post_load(load_(in));
}

vorple_err_t Cme_File::load_remaining_(void const* header, long header_size, Data_Reader& rest)
{
    // Lets a caller that has already consumed the header replay it in front of the rest. The
    // header block must stay valid during the call.
    Remaining_Reader in(header, header_size, &rest);
    return load(in);
}

vorple_err_t Cme_File::load_(Data_Reader& in)
{
    long size = in.remain();
    if (size < 0)
        return kReadError;
    // Checked before the resize, so an oversized file costs no allocation here.
    if (size > Gzip_File_Reader::max_size)
        return kTooLarge;
    if (vorple_err_t err = file_data.resize((size_t)size))
        return err;
    if (vorple_err_t err = in.read(file_data.begin(), size))
        return err;
    return load_mem_(file_data.begin(), size);
}

vorple_err_t Cme_File::load_mem_(unsigned char const* data, long size)
{
    // A type must override load_ or load_mem_; the two defaults call each other.
    assert(data != file_data.begin() || !data);
    Mem_File_Reader in(data, size);
    return load_(in);
}

vorple_err_t Cme_File::append(Data_Reader& in)
{
    return append_(in);
}

vorple_err_t Cme_File::append_(Data_Reader& in)
{
    size_t old_size = file_data.size();
    long n = in.remain();
    if (n < 0)
        return kReadError;
    // Subtracting n from the limit avoids the overflow that adding it to old_size could cause.
    if ((long)old_size > Gzip_File_Reader::max_size - n)
        return kTooLarge;
    // The block may move: file types keep offsets into it, never pointers.
    if (vorple_err_t err = file_data.resize(old_size + (size_t)n))
        return err;
    vorple_err_t err = in.read(file_data.begin() + old_size, n);
    // The hook sees only the new bytes: 200 appended to 1000 start at offset 1000. If it refuses
    // them, the block goes back to 1000.
    if (!err)
        err = append_mem_(file_data.begin() + old_size, n);
    if (err)
        file_data.resize(old_size); // shrinking keeps the old bytes
    return err;
}

vorple_err_t Cme_File::append_mem_(unsigned char const* data, long size)
{
    // The default re-reads the bytes through append_, which must not read file_data itself.
    assert(!data || data < file_data.begin() || data >= file_data.end());
    Mem_File_Reader in(data, size);
    return append_(in);
}

vorple_err_t Cme_File::load_m3u(const char* path)
{
    Gzip_File_Reader in;
    if (vorple_err_t err = in.open(path))
        return err;
    return load_m3u(in);
}

vorple_err_t Cme_File::load_m3u(Data_Reader& in)
{
    assert(raw_track_count_ != 0); // a file must be loaded first
    vorple_err_t err = playlist.load(in);
    if (err) {
        // A failed load leaves no playlist behind, so the file's own tracks apply again.
        clear_playlist();
        return err;
    }
    // An empty playlist leaves the file's own count in force.
    if (playlist.size())
        track_count_ = playlist.size();
    // A bad line is only a warning, and the entries that were read stay in use.
    if (int line = playlist.first_error()) {
        std::snprintf(playlist_warning, sizeof playlist_warning, "Problem in m3u at line %d", line);
        set_warning(playlist_warning);
    }
    return nullptr;
}

void Cme_File::clear_playlist()
{
    playlist.clear();
    on_playlist_cleared();
    track_count_ = raw_track_count_;
}

vorple_err_t Cme_File::remap_track_(int* track) const
{
    // The cast turns a negative track into a huge number, so one comparison refuses both ends.
    if ((unsigned)*track >= (unsigned)track_count())
        return kInvalidTrack;
    if ((unsigned)*track < (unsigned)playlist.size()) {
        // Bound before *track is reset, since *track is the index. An entry without a track number
        // then selects track 0.
        const M3u_Playlist::entry_t& entry = playlist[*track];
        *track = 0;
        if (entry.track >= 0) {
            *track = entry.track;
            // A decimal 5 means track 4, or track 5 when flag 2 is set. Numbers not marked decimal
            // are taken as they stand.
            if (entry.decimal_track && !(type_ && (type_->type_flags & 2)))
                *track -= 1; // playlists usually count from 1
        }
        // A decimal 0 would count to -1: refuse it like any other track outside the file.
        if (*track < 0 || *track >= raw_track_count_)
            return kInvalidM3uTrack;
    }
    return nullptr;
}

void Cme_File::copy_field_(char* out, const char* in, int in_size)
{
    // out keeps its old text here, which track_info relies on when it lays playlist texts over the
    // file's own.
    if (!in || !*in)
        return;
    // in_size shrinks with each skipped byte, so the scan never leaves the field. For "  Bob "
    // with size 6, 4 bytes remain, and trimming the end leaves "Bob".
    while (in_size > 0 && (unsigned char)*in >= 1 && (unsigned char)*in <= ' ') {
        ++in;
        --in_size;
    }
    // Leaves room for the terminating zero in a 256-byte field.
    if (in_size > 255)
        in_size = 255;
    int length = 0;
    while (length < in_size && in[length])
        ++length;
    while (length > 0 && (unsigned char)in[length - 1] <= ' ')
        --length;
    std::memcpy(out, in, (size_t)length);
    out[length] = 0;
    if (!std::strcmp(out, "?") || !std::strcmp(out, "<?>") || !std::strcmp(out, "< ? >"))
        out[0] = 0;
}

void Cme_File::copy_field_(char* out, const char* in)
{
    copy_field_(out, in, 255);
}

vorple_err_t Cme_File::track_info(track_info_t* out, int track) const
{
    // Every field gets a default first, so out holds no stale data even when an error returns
    // early.
    out->track_count = track_count();
    out->length_ms = -1;
    out->intro_ms = -1;
    out->loop_ms = -1;
    out->system_name[0] = 0;
    out->game_name[0] = 0;
    out->song_name[0] = 0;
    out->author_name[0] = 0;
    out->notice_text[0] = 0;
    out->comment_text[0] = 0;
    out->ripper_name[0] = 0;
    if (type_)
        copy_field_(out->system_name, type_->system_label);

    // Remaps a copy, because the playlist entry further down is looked up by the original number.
    int remapped = track;
    if (vorple_err_t err = remap_track_(&remapped))
        return err;
    if (vorple_err_t err = track_info_(out, remapped))
        return err;

    if (playlist.size()) {
        const M3u_Playlist::info_t& info = playlist.info();
        copy_field_(out->game_name, info.title);
        copy_field_(out->author_name, info.engineer);
        // Written after the engineer, so a composer takes precedence when both are given.
        copy_field_(out->author_name, info.composer);
        copy_field_(out->ripper_name, info.ripping);

        const M3u_Playlist::entry_t& entry = playlist[track];
        copy_field_(out->song_name, entry.name);
        // Playlist times are in seconds: 90 becomes 90000 ms. A negative value keeps what
        // track_info_ supplied.
        if (entry.length >= 0)
            out->length_ms = entry.length * 1000L;
        if (entry.intro >= 0)
            out->intro_ms = entry.intro * 1000L;
        if (entry.loop >= 0)
            out->loop_ms = entry.loop * 1000L;
    }
    return nullptr;
}
