/* The engine's flat interface: emulator types, identification of files, creation and loading
   of emulators, and one function per operation of an emulator. Nothing here throws. */
#ifndef CME_H
#define CME_H

#ifdef __cplusplus
extern "C" {
#endif

/* An error is a constant message text; null means success. */
typedef const char* vorple_err_t;

/* Emulator type descriptor; the structure is private to the engine. */
typedef struct cme_type_t_ const* cme_type_t;

/* An emulator; a C caller only ever holds the pointer. */
#ifdef __cplusplus
}
class Music_Emu;
extern "C" {
typedef Music_Emu cme_emu_t;
#else
typedef struct Music_Emu cme_emu_t;
#endif

/* Equalizer: treble in dB, bass cut-off in Hz; the other values are carried along unread. */
typedef struct cme_equalizer_t {
    double treble;
    double bass;
    double d2, d3, d4, d5, d6, d7, d8, d9;
} cme_equalizer_t;

/* Track information; lengths in milliseconds, -1 when unknown. Release with cme_free_info. */
typedef struct cme_info_t {
    int length_ms;
    int intro_ms;
    int loop_ms;
    /* length_ms when known, else intro_ms + 2 x loop_ms, else 150000 (2.5 minutes) */
    int play_ms;
    int i4, i5, i6, i7, i8, i9, i10, i11, i12, i13, i14, i15; /* reserved, -1 */
    const char* system_name;
    const char* game_name;
    const char* song_name;
    const char* author_name;
    const char* notice_text;
    const char* comment_text;
    const char* ripper_name;
    const char *s7, *s8, *s9, *s10, *s11, *s12, *s13, *s14, *s15; /* reserved, "" */
} cme_info_t;

/* "Wrong file type for this emulator" */
extern const char cme_wrong_file_type[];

extern const cme_type_t cme_vgm_type;
extern const cme_type_t cme_vgz_type;

/* Sample rate that asks cme_new_emu and the open functions for an information-only object. */
enum { cme_info_only = -1 };

/* Types */
const cme_type_t* cme_type_list(void);
const char* cme_identify_header(void const* header);
cme_type_t cme_identify_extension(const char* path_or_extension);
vorple_err_t cme_identify_file(const char* path, cme_type_t* type_out);
const char* cme_type_system(cme_type_t type);
int cme_type_multitrack(cme_type_t type);

/* Creating and loading */
cme_emu_t* cme_new_emu(cme_type_t type, int sample_rate);
vorple_err_t cme_open_data(void const* data, long size, cme_emu_t** out, int sample_rate);
vorple_err_t cme_open_file(const char* path, cme_emu_t** out, int sample_rate);
vorple_err_t cme_load_data(cme_emu_t* emu, void const* data, long size);
vorple_err_t cme_load_file(cme_emu_t* emu, const char* path);
typedef vorple_err_t (*cme_reader_t)(void* your_data, void* out, int count);
vorple_err_t cme_load_custom(cme_emu_t* emu, cme_reader_t reader, long file_size, void* your_data);
vorple_err_t cme_load_m3u(cme_emu_t* emu, const char* path);
vorple_err_t cme_load_m3u_data(cme_emu_t* emu, void const* data, long size);
void cme_clear_playlist(cme_emu_t* emu);
void cme_delete(cme_emu_t* emu);
cme_type_t cme_type(cme_emu_t const* emu);
const char* cme_warning(cme_emu_t* emu);

/* Tracks */
int cme_track_count(cme_emu_t const* emu);
vorple_err_t cme_track_info(cme_emu_t const* emu, cme_info_t** out, int track);
void cme_free_info(cme_info_t* info);
vorple_err_t cme_start_track(cme_emu_t* emu, int track);
/* count is in samples, two per stereo frame */
vorple_err_t cme_play(cme_emu_t* emu, int count, short* out);
void cme_set_fade(cme_emu_t* emu, int start_msec);
int cme_track_ended(cme_emu_t const* emu);
int cme_tell(cme_emu_t const* emu);
vorple_err_t cme_seek(cme_emu_t* emu, int msec);

/* Voices and sound */
int cme_voice_count(cme_emu_t const* emu);
const char* cme_voice_name(cme_emu_t const* emu, int index);
void cme_ignore_silence(cme_emu_t* emu, int ignore);
void cme_set_tempo(cme_emu_t* emu, double tempo);
void cme_mute_voice(cme_emu_t* emu, int index, int mute);
void cme_mute_voices(cme_emu_t* emu, int muting_mask);
void cme_enable_accuracy(cme_emu_t* emu, int enabled);
void cme_set_stereo_depth(cme_emu_t* emu, double depth);
void cme_set_equalizer(cme_emu_t* emu, cme_equalizer_t const* eq);
void cme_equalizer(cme_emu_t const* emu, cme_equalizer_t* out);

/* The caller's own data */
void* cme_user_data(cme_emu_t const* emu);
void cme_set_user_data(cme_emu_t* emu, void* data);
void cme_set_user_cleanup(cme_emu_t* emu, void (*cleanup)(void*));

#ifdef __cplusplus
}
#endif

#endif
