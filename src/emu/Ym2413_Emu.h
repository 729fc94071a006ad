// The engine's YM2413: owns one core, renders it into stereo frames and keeps the chosen
// built-in instrument set across re-creation and reset of the core.
#ifndef YM2413_EMU_H
#define YM2413_EMU_H

struct OPLL_core;

class Ym2413_Emu {
public:
    Ym2413_Emu();
    ~Ym2413_Emu();
    Ym2413_Emu(const Ym2413_Emu&) = delete;
    Ym2413_Emu& operator=(const Ym2413_Emu&) = delete;

    // Replaces the core with one for the given output rate and chip clock (Hz).
    // Returns 0 on success, 1 when no core could be made (the core is then absent).
    int set_rate(double sample_rate, double clock_rate);
    // Why set_rate would refuse these rates, as a text; null when they are usable.
    static const char* rate_error(double sample_rate, double clock_rate);

    // Back to power-on state with the chosen instrument set; unmutes every voice.
    void reset();

    void write(int addr, int data);

    // Bits 0-8 mute melody channels, 9 hi-hat, 10 cymbal, 11 tom-tom, 12 snare, 13 bass drum.
    void mute_voices(int mask);

    // Stores pair_count stereo pairs (both sides equal) at out.
    void run(int pair_count, short* out);

    // Chooses the built-in instrument set (0 STANDARD, 1 OPLL-X, 2 OPLL-B), at once when a
    // core exists, so a change made during playback is heard immediately.
    void reset_patch(int set);

private:
    OPLL_core* core;
    int patchset;
};

#endif
