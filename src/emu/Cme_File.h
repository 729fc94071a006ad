// A loaded music file: its bytes (with every appended chunk behind them), its track count, a
// warning text and an optional M3U playlist. File types fill in the loading hooks.
#ifndef CME_FILE_H
#define CME_FILE_H

#include "emu/Data_Reader.h"
#include "emu/M3u_Playlist.h"
#include "emu/cme.h"
#include "emu/vorple_common.h"

class Music_Emu;

// Emulator type descriptor (constant data).
struct cme_type_t_ {
    const char* system_label; // copied into track information
    int default_tracks; // tracks of a file of this type unless the file type sets a count
    Music_Emu* (*make_emu)(); // a playing emulator; null when memory runs out
    Music_Emu* (*make_info)(); // an information-only object
    const char* file_extension; // upper case, without the dot
    int type_flags; // 1: give the emulator an effects buffer; 2: m3u track numbers count from 0
};

// Lengths in milliseconds, -1 when unknown.
struct track_info_t {
    long track_count;
    long length_ms;
    long intro_ms;
    long loop_ms;
    char system_name[256];
    char game_name[256];
    char song_name[256];
    char author_name[256];
    char notice_text[256];
    char comment_text[256];
    char ripper_name[256];
};

class Cme_File {
public:
    Cme_File();
    virtual ~Cme_File();
    Cme_File(const Cme_File&) = delete;
    Cme_File& operator=(const Cme_File&) = delete;

    vorple_err_t load(Data_Reader& in);
    // The bytes are copied: the caller's block need not outlive the call.
    vorple_err_t load_mem(void const* data, long size);
    vorple_err_t load_file(const char* path);
    vorple_err_t load_remaining_(void const* header, long header_size, Data_Reader& rest);
    // Adds bytes behind the loaded file while a track may be playing.
    vorple_err_t append(Data_Reader& in);

    vorple_err_t load_m3u(const char* path);
    vorple_err_t load_m3u(Data_Reader& in);
    void clear_playlist();

    int track_count() const { return track_count_; }
    cme_type_t type() const { return type_; }
    // The last warning; reading it clears it.
    const char* warning();

    void* user_data() const { return user_data_; }
    void set_user_data(void* data) { user_data_ = data; }
    void set_user_cleanup(void (*cleanup)(void*)) { user_cleanup_ = cleanup; }

    vorple_err_t track_info(track_info_t* out, int track) const;

    virtual void unload();

    // Copies a text field, trimmed of control characters and blanks at both ends; "?",
    // "<?>" and "< ? >" become empty. Nothing happens for a null or empty text.
    static void copy_field_(char* out, const char* in, int in_size);
    static void copy_field_(char* out, const char* in);

protected:
    void set_type(cme_type_t type) { type_ = type; }
    void set_track_count(int n) { track_count_ = raw_track_count_ = n; }
    void set_warning(const char* text) { warning_ = text; }
    vorple_err_t remap_track_(int* track) const;
    vorple_err_t post_load(vorple_err_t err);

    const unsigned char* file_begin() const { return file_data.begin(); }
    long file_size() const { return (long)file_data.size(); }

    virtual vorple_err_t load_(Data_Reader& in);
    virtual vorple_err_t append_(Data_Reader& in);
    virtual vorple_err_t load_mem_(unsigned char const* data, long size);
    virtual vorple_err_t append_mem_(unsigned char const* data, long size);
    virtual vorple_err_t track_info_(track_info_t* out, int track) const = 0;
    virtual void pre_load();
    virtual void post_load_();
    virtual void on_playlist_cleared() {}

    int raw_track_count_ = 0;
    vorple_vector<unsigned char> file_data;

private:
    cme_type_t type_ = nullptr;
    int track_count_ = 0;
    const char* warning_ = nullptr;
    void* user_data_ = nullptr;
    void (*user_cleanup_)(void*) = nullptr;
    M3u_Playlist playlist;
    char playlist_warning[64];
};

#endif
