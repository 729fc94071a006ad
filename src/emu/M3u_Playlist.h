// Extended M3U track list that goes with a music file: per line a file, a track number, a song
// name, lengths, fade and repeat; comment lines name the title and the people involved.
#ifndef M3U_PLAYLIST_H
#define M3U_PLAYLIST_H

#include "emu/Data_Reader.h"
#include "emu/vorple_common.h"

class M3u_Playlist {
public:
    struct entry_t {
        const char* file; // unescaped
        const char* type; // written after "::" in the file field, else ""
        const char* name;
        bool decimal_track; // the track number was written in decimal
        int track; // -1 when absent
        int length; // seconds; -1 when absent
        int intro;
        int loop;
        int fade;
        int repeat;
    };

    struct info_t {
        const char* title;
        const char* composer;
        const char* engineer;
        const char* ripping;
        const char* tagging;
    };

    M3u_Playlist();
    M3u_Playlist(const M3u_Playlist&) = delete;
    M3u_Playlist& operator=(const M3u_Playlist&) = delete;

    vorple_err_t load(const char* path);
    vorple_err_t load(Data_Reader& in);
    vorple_err_t load(void const* data, long size);

    void clear();

    int size() const { return (int)entries_.size(); }
    const entry_t& operator[](int i) const { return entries_[(size_t)i]; }
    const info_t& info() const { return info_; }
    // Line number of the first bad entry line; 0 when every line was good.
    int first_error() const { return first_error_; }

private:
    vorple_err_t parse();
    vorple_err_t parse_();

    vorple_vector<entry_t> entries_;
    vorple_vector<char> text_;
    int first_error_ = 0;
    info_t info_;
};

#endif
