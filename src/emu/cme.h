/* The engine's flat interface: types shared with C callers. */
#ifndef CME_H
#define CME_H

#ifdef __cplusplus
extern "C" {
#endif

/* An error is a constant message text; null means success. */
typedef const char* vorple_err_t;

/* Emulator type descriptor; the structure is private to the engine. */
typedef struct cme_type_t_ const* cme_type_t;

/* Equalizer: treble in dB, bass cut-off in Hz; the other values are carried along unread. */
typedef struct cme_equalizer_t {
    double treble;
    double bass;
    double d2, d3, d4, d5, d6, d7, d8, d9;
} cme_equalizer_t;

/* "Wrong file type for this emulator" */
extern const char cme_wrong_file_type[];

#ifdef __cplusplus
}
#endif

#endif
