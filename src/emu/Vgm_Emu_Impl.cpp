/*
 * Runs the VGM command stream frame by frame: waits move a clock counted in stream samples, and
 * the other commands write to the sound chips or feed the DAC. play_frame serves the FM case: it
 * works out how much stream time covers the wanted output, lets run_commands execute that span,
 * then has the chips render the remainder. run_commands keeps its place between frames in
 * stream_pos, vgm_time and the run_ fields, as waits and sample runs may cross a frame's end. DAC
 * levels from the stream pass through write_pcm, which sends only changes to the band buffer.
 * reset_interpreter must set the starting position before a frame is run.
 */
#include "emu/Vgm_Emu_Impl.h"

#include "model/ByteOrder.h"

#include <cstring>

namespace {

const char kUnknownStreamEvent[] = "Unknown stream event";

// Stream samples that the one-byte wait commands stand for: a 60 Hz and a 50 Hz video frame.
const int kNtscFrameSamples = 735;
// 44100 stream samples per second / 50; the 60 Hz value is 44100 / 60 = 735.
const int kPalFrameSamples = 882;

// Writes to this register never reach the YM2612 emulator; run_commands turns them into band
// buffer steps through write_pcm.
const int kDacLevelRegister = 0x2A;
const int kDacEnableRegister = 0x2B;

} // namespace

Vgm_Emu_Impl::Vgm_Emu_Impl()
{
    stop_pcm_voices();
}

Vgm_Emu_Impl::~Vgm_Emu_Impl() = default;

// kStopped in voice_pos is what marks a voice as idle. Lengths and shifts are cleared too, unlike
// on a new data block, which only stops the positions.
void Vgm_Emu_Impl::stop_pcm_voices()
{
    for (int i = 0; i < pcm_voice_count; i++) {
        voice_pos[i] = kStopped;
        voice_start[i] = 0;
        voice_end[i] = 0;
        voice_length[i] = 0;
        voice_shift[i] = 0;
    }
}

// Drops a half-finished run, a pending flush and the loop guard together, since all of them refer
// to the old stream position. The PCM bank keeps its contents.
void Vgm_Emu_Impl::reset_interpreter(size_t first_command)
{
    // Level 0 with gate 0 means an open DAC with a known reference, so the first level written is
    // already heard as a step from 0.
    dac_level = 0;
    dac_gate = 0;
    vgm_time = 0;
    fm_time_carry = 0;
    stream_pos = first_command;
    stop_pcm_voices();
    run_has_bytes = false;
    run_bytes = 0;
    run_total = 0;
    run_done = 0;
    loop_stalled = false;
    // Stream time is not negative, so -1 cannot match the time of a first jump.
    loop_jump_time = -1;
    flush_end = 0;
}

// Length by opcode range, opcode included. Some commands break their range's rule, and
// run_commands and pcm_voice_next settle those before asking here: 0x50 would give 3 but takes 2
// bytes, 0x61 would give 1 but takes 3.
int Vgm_Emu_Impl::command_len(int command)
{
    if (command < 0x30 || command > 0xFF)
        return 1;
    if (command < 0x50)
        return 2;
    if (command < 0x60)
        return 3;
    if (command < 0xA0)
        return 1;
    if (command < 0xC0)
        return 3;
    if (command < 0xE0)
        return 4;
    return 5;
}

void Vgm_Emu_Impl::update_voice_end(int i)
{
    // A voice stops where its length runs out, but never reads past the bank. A length that the
    // voice has already passed is never met, so the voice then runs to the bank's end.
    uint32_t bank = (uint32_t)pcm_bank.size();
    uint32_t end = bank;
    // Length 0 means play to the bank's end.
    if (voice_length[i] && voice_pos[i] != kStopped) {
        // Counted from the voice's start, not from where it is now, and in 64 bits so the sum
        // cannot wrap. With start 100, length 50 and a bank of 1000, a voice at 120 ends at 150,
        // but one already at 160 ends at 1000.
        uint64_t length_end = (uint64_t)voice_start[i] + voice_length[i];
        if (length_end <= bank && voice_pos[i] < length_end)
            end = (uint32_t)length_end;
    }
    voice_end[i] = end;
}

// Takes one byte from each sounding voice, mixes them around the centre 128 and moves the voices
// on. Bytes 200 and 100 with shifts 0 and 1 give 72 - 14 + 128 = 186; with no voice sounding the
// result is 128.
int Vgm_Emu_Impl::pcm_read()
{
    int sum = 0;
    const unsigned char* bank = pcm_bank.begin();
    for (int i = 0; i < pcm_voice_count; i++) {
        uint32_t pos = voice_pos[i];
        if (pos == kStopped)
            continue;
        // In range because a voice starts only inside the bank, its end never exceeds the bank's
        // size, and a new data block stops the voices before the bank changes.
        int b = bank[pos++];
        // The byte just read still counts; the voice stops only for the next call.
        voice_pos[i] = pos >= voice_end[i] ? kStopped : pos;
        // Arithmetic shift: each step halves the voice, and a byte below 128 never reaches 0.
        sum += (b - 128) >> voice_shift[i];
    }
    sum += 128;
    if (sum < 0)
        sum = 0;
    if (sum > 255)
        sum = 255;
    return sum;
}

// The synth is fed differences, so dac_level must follow the stream even when no output is
// attached. A negative dac_level means there is no reference to step from.
void Vgm_Emu_Impl::write_pcm(int time, int level)
{
    int old = dac_level;
    dac_level = level;
    // dac_gate is 0 when open and -1 when closed. Closing ORs dac_level to -1, and levels written
    // meanwhile stay -1 because x | -1 is -1. After reopening, the first level, say 90, is stored
    // as 90 without a step; a following 100 then sounds as +10.
    if (old >= 0) {
        int delta = level - old;
        // Without an FM chip nothing reads band_buf, and the DAC belongs to the YM2612 anyway.
        if (delta && dac_synth.output())
            dac_synth.offset(chip_time(time), delta, &band_buf);
    } else {
        // Gate closed, or the first level after it opened: taken silently as the reference.
        dac_level = level | dac_gate;
    }
}

// Executes the stream from vgm_time up to end_time, both in stream samples from the frame's start,
// and returns the end in band buffer time. A run left over from the last frame is finished first,
// then commands are read, then the rest may be filled with PCM.
int Vgm_Emu_Impl::run_commands(int end_time)
{
    // Lets the loop guard tell equal times in different frames apart, since t starts anew with
    // each frame.
    ++frame_count;
    // May already lie past end_time after a long wait: with 500 carried in and a frame of 300, no
    // command runs and 200 carries on.
    int t = vgm_time;
    const unsigned char* const base = file_begin();

    if (run_total > 0) {
        if (run_has_bytes) {
            // The position is kept as an offset and rebuilt on the current file_begin() each
            // frame.
            const unsigned char* bytes = base + run_bytes;
            while (run_done < run_total && t < end_time) {
                write_pcm(t, *bytes++);
                // A byte of a 0x97 run lasts two stream samples, so t can pass end_time by one;
                // that sample carries over.
                t += 2;
                ++run_done;
            }
            run_bytes = (size_t)(bytes - base);
        } else {
            while (run_done < run_total && t < end_time) {
                tick(t);
                ++t;
                ++run_done;
            }
        }
        if (run_done >= run_total) {
            run_total = 0;
            run_done = 0;
            run_has_bytes = false;
            run_bytes = 0;
        }
    }

    // While a run is unfinished the frame is already full, and stream_pos points behind the run,
    // so commands must wait for it.
    if (run_total == 0) {
        // Positions never point beyond the data, not even for a moment.
        const unsigned char* p = base + (stream_pos < stream_end ? stream_pos : stream_end);
        const unsigned char* const end = base + stream_end;
        if (p >= end) {
            // Nothing left to play: the carried time is dropped, so commands appended later start
            // at the beginning of their frame.
            if (!fill_past_end_with_pcm) {
                vgm_time = 0;
                return to_band_time(end_time);
            }
            for (; t < end_time; ++t)
                tick(t);
        }

        while (t < end_time && p < end) {
            const size_t avail = (size_t)(end - p);
            const int cmd = *p;
            // Operands that would run past the data are never read: the stream ends there.
            size_t need;
            // The fewest bytes that must be present before the command may be looked at. For 0x67
            // and 0x97 this is only the part before the data; their own cases check the data's
            // size.
            switch (cmd) {
            case 0x4F:
            case 0x50:
            case 0x64:
                need = 2;
                break;
            case 0x51:
            case 0x52:
            case 0x53:
            case 0x61:
            case 0xA0:
                need = 3;
                break;
            case 0x67:
                need = 7;
                break;
            case 0x96:
                need = 5;
                break;
            case 0x97:
                need = 6;
                break;
            default:
                if (cmd >= 0xD0 && cmd <= 0xDF)
                    need = 3;
                else if (cmd >= 0xE0)
                    need = 5;
                else if (cmd >= 0x70 && cmd <= 0x8F)
                    need = 1;
                else if (cmd == 0x62 || cmd == 0x63 || cmd == 0x66)
                    need = 1;
                else
                    need = (size_t)command_len(cmd);
                break;
            }
            if (need > avail) {
                p = end;
                break;
            }

            // Commands before flush_end belong to a chunk overtaken by a later append. Their chip
            // writes, data blocks and voice commands run at the current t, while waits and sample
            // runs are skipped, so t stands still until the new chunk begins.
            if (flush_end) {
                const size_t pos = (size_t)(p - base);
                size_t length = need;
                if (cmd == 0x67)
                    length += ByteOrder::readLE32(p + 3);
                else if (cmd == 0x97)
                    length += ByteOrder::readLE32(p + 2);
                if (pos >= flush_end) {
                    flush_end = 0;
                } else if (cmd == 0x66 || length > flush_end - pos) {
                    // The overtaken chunk ends here, or would end inside this command.
                    p = base + flush_end;
                    // The next pass finds pos at flush_end and clears it, which resumes normal
                    // timing.
                    continue;
                } else if ((cmd >= 0x61 && cmd <= 0x64) || (cmd >= 0x70 && cmd <= 0x8F) || cmd == 0x96 ||
                           cmd == 0x97) {
                    // Skips the whole command, including the data bytes of 0x97, which would
                    // otherwise be read as commands.
                    p += length;
                    continue;
                }
            }

            switch (cmd) {
            case 0x4F:
                psg.write_ggstereo(chip_time(t), p[1]);
                p += 2;
                break;
            case 0x50:
                psg.write_data(chip_time(t), p[1]);
                p += 2;
                break;
            case 0x51:
                // The chip renders up to this moment before the register changes, so that earlier
                // samples still use the old value. The FM writes below follow the same order.
                if (ym2413.run_until(to_fm_time(t)))
                    ym2413.emu.write(p[1], p[2]);
                p += 3;
                break;
            case 0x52: {
                int addr = p[1];
                int data = p[2];
                p += 3;
                if (addr == kDacLevelRegister) {
                    write_pcm(t, data);
                } else if (ym2612.run_until(to_fm_time(t))) {
                    if (addr == kDacEnableRegister) {
                        // With pcm_discrete set, the enable register is ignored altogether:
                        // neither the gate nor the chip sees the write.
                        if (pcm_discrete)
                            break;
                        // Bit 7 of the data opens the gate. ORing it into dac_level forgets the
                        // reference on closing and changes nothing on opening.
                        dac_gate = (data & 0x80) ? 0 : -1;
                        dac_level |= dac_gate;
                    }
                    ym2612.emu.write0(addr, data);
                }
                break;
            }
            case 0x53:
                if (ym2612.run_until(to_fm_time(t)))
                    ym2612.emu.write1(p[1], p[2]);
                p += 3;
                break;
            case 0x61:
                t += (int)ByteOrder::readLE16(p + 1);
                p += 3;
                break;
            case 0x62:
                t += kNtscFrameSamples;
                p += 1;
                break;
            case 0x63:
                t += kPalFrameSamples;
                p += 1;
                break;
            case 0x64:
                t += p[1];
                p += 2;
                break;
            case 0x66:
                // A loop point at or past the data's end means there is no loop, so the stream
                // simply ends.
                if (loop_stalled || loop_point >= stream_end) {
                    p = end;
                } else if (loop_jump_time == t && loop_jump_frame == frame_count) {
                    // Back at the loop mark without any time having passed since the last jump.
                    loop_stalled = true;
                    p = end;
                } else {
                    loop_jump_time = t;
                    loop_jump_frame = frame_count;
                    p = base + loop_point;
                }
                break;
            case 0x67: {
                // 0x67 0x66 type size32, then the data; the type is not examined.
                uint32_t size = ByteOrder::readLE32(p + 3);
                // avail is at least 7 here, so the subtraction cannot wrap. A block cut short ends
                // the stream instead of being loaded in part.
                if (size > avail - 7) {
                    p = end;
                    break;
                }
                // Shifts and lengths stay: only a start reads the new bank.
                for (uint32_t& pos : voice_pos)
                    pos = kStopped;
                // The bank is filled only if the resize reported no error; the stream moves past
                // the block either way.
                if (!pcm_bank.resize(size) && size)
                    std::memcpy(pcm_bank.begin(), p + 7, size);
                p += 7 + (size_t)size;
                break;
            }
            case 0x96: {
                int32_t n = (int32_t)ByteOrder::readLE32(p + 1);
                p += 5;
                if (n > 0) {
                    // Recorded before the loop so that a frame end in the middle leaves a
                    // resumable run. With n = 1000, t = 700 and end_time = 735, 35 ticks run now
                    // and 965 are left for later frames.
                    run_total = n;
                    run_done = 0;
                    run_has_bytes = false;
                    while (run_done < n && t < end_time) {
                        tick(t);
                        ++t;
                        ++run_done;
                    }
                    if (run_done >= n)
                        run_total = run_done = 0;
                }
                break;
            }
            case 0x97: {
                uint32_t count = ByteOrder::readLE32(p + 2);
                if (count > avail - 6) {
                    p = end;
                    break;
                }
                const unsigned char* bytes = p + 6;
                // p moves past the data before it is played, so stream_pos already names the next
                // command while run_bytes marks where an interrupted run resumes.
                p += 6 + (size_t)count;
                int32_t n = (int32_t)count;
                if (n > 0) {
                    run_total = n;
                    run_done = 0;
                    while (run_done < n && t < end_time) {
                        write_pcm(t, *bytes++);
                        t += 2;
                        ++run_done;
                    }
                    if (run_done >= n) {
                        run_total = run_done = 0;
                    } else {
                        run_has_bytes = true;
                        run_bytes = (size_t)(bytes - base);
                    }
                }
                break;
            }
            case 0xA0:
                ay.write(chip_time(t), p[1], p[2]);
                p += 3;
                break;
            default:
                if (cmd >= 0x70 && cmd <= 0x7F) {
                    // Waits 1 to 16 samples: 0x70 gives 1, 0x7F gives 16.
                    t += (cmd & 0x0F) + 1;
                    p += 1;
                } else if (cmd >= 0x80 && cmd <= 0x8F) {
                    // One tick whatever the wait, which is 0 to 15 samples; 0x80 ticks without
                    // moving time.
                    tick(t);
                    t += cmd & 0x0F;
                    p += 1;
                } else if (cmd >= 0xD0 && cmd <= 0xDF) {
                    // Voices 4 to 15 do not exist; their commands only take their operands.
                    int v = cmd & 0x0F;
                    if (v < pcm_voice_count) {
                        // Acts on a sounding voice at once and is kept for later starts.
                        voice_length[v] = (uint16_t)ByteOrder::readLE16(p + 1);
                        update_voice_end(v);
                    }
                    p += 3;
                } else if (cmd >= 0xE0 && cmd <= 0xEF) {
                    int v = cmd & 0x0F;
                    if (v < pcm_voice_count) {
                        uint32_t offset = ByteOrder::readLE32(p + 1);
                        // With an empty bank this holds for every offset, so a start then leaves
                        // the voice stopped.
                        if (offset == 0xFFFFFFFFu || offset >= pcm_bank.size()) {
                            voice_pos[v] = kStopped;
                        } else {
                            // Position and start must both be set first, since update_voice_end
                            // works from them.
                            voice_pos[v] = offset;
                            voice_start[v] = offset;
                            update_voice_end(v);
                        }
                    }
                    p += 5;
                } else if (cmd >= 0xF0) {
                    int v = cmd & 0x0F;
                    // Shifts from 8 on leave only the sign; 31 keeps the shift defined.
                    if (v < pcm_voice_count)
                        voice_shift[v] = (uint8_t)(p[1] < 31 ? p[1] : 31);
                    p += 2;
                } else if (cmd >= 0x54 && cmd <= 0x5F) {
                    // Writes to chips this engine does not have.
                    p += need;
                } else {
                    set_warning(kUnknownStreamEvent);
                    p += need;
                }
                break;
            }
        }
        // Live PCM sounds on through the rest of a frame whose appended commands ran out: a drum must
        // not fall silent for a frame whenever a key is played.
        if (p >= end && fill_past_end_with_pcm) {
            for (; t < end_time; ++t)
                tick(t);
        }
        // Stored as an offset from the file's start, which reset_interpreter and appended chunks
        // use as well.
        stream_pos = (size_t)(p - base);
    }

    // The overshoot of the last wait carries into the next frame; when the data ran out first
    // the rest of the frame passes quietly and the next one starts where the data ended.
    vgm_time = t >= end_time ? t - end_time : t;
    return to_band_time(end_time);
}

// Renders one frame with FM and returns the samples written, two per pair. The count can exceed
// sample_count, because the frame ends on a whole stream sample, so buf needs room for the excess.
int Vgm_Emu_Impl::play_frame(int band_end_time, int sample_count, sample_t* buf)
{
    int min_pairs = sample_count >> 1;
    // fm_step is a divisor below, and the search for t ends only if FM time advances. No samples
    // are made until it is positive.
    if (fm_step <= 0)
        return 0;
    // The first stream time whose FM time reaches min_pairs.
    int t = (int)((int64_t)min_pairs * 4096 / fm_step) - 1;
    // The estimate starts one below the quotient and climbs, so rounding down cannot leave the
    // frame short of min_pairs.
    int pairs = to_fm_time(t);
    while (pairs < min_pairs) {
        ++t;
        pairs = to_fm_time(t);
    }

    if (ym2612.enabled()) {
        ym2612.begin_frame(buf);
        // The YM2612 adds into the buffer.
        std::memset(buf, 0, (size_t)pairs * 2 * sizeof *buf);
    } else if (ym2413.enabled()) {
        ym2413.begin_frame(buf);
    }

    // Set just for this frame's commands and lifted afterwards, so that the limit does not outlast
    // them.
    band_limit = band_end_time;
    run_commands(t);
    band_limit = INT_MAX;

    // Renders from the last register write to the frame's end; without this the samples after it
    // would be missing.
    ym2612.run_until(pairs);
    ym2413.run_until(pairs);

    // Keeps the part of an FM sample that the whole pairs did not use, in 1/4096ths, so that
    // rounding does not build up into drift. With fm_step 6146, 667 stream samples and 1000 pairs
    // add 4099382 - 4096000 = 3382.
    fm_time_carry += (int64_t)t * fm_step - (int64_t)pairs * 4096;

    psg.end_frame(band_end_time);
    ay.end_frame(band_end_time);
    return pairs * 2;
}

// Tells the bank offset that voice i reads next, or -1 if it is stopped or does not exist. It
// walks the waiting commands without running them, so its command lengths must stay in step with
// those in run_commands.
long Vgm_Emu_Impl::pcm_voice_next(int i) const
{
    if (i < 0 || i >= pcm_voice_count)
        return -1;
    long next = voice_pos[i] == kStopped ? -1 : (long)voice_pos[i];
    // Commands appended but not yet run: the next append makes them run at once, their waits and ticks
    // dropped, so only what they do to the bank and to this voice counts.
    size_t bank = pcm_bank.size();
    const unsigned char* const base = file_begin();
    for (size_t pos = stream_pos; pos < stream_end;) {
        const unsigned char* p = base + pos;
        const size_t avail = stream_end - pos;
        const int cmd = *p;
        size_t length;
        if (cmd == 0x66) {
            // A flush leaves the chunk at this command too, so what follows it has no effect.
            break;
        } else if (cmd == 0x67) {
            if (avail < 7)
                break;
            // Later starts are judged against the size of the block that will have replaced the
            // bank by then. Loading it stops the voices, hence -1.
            bank = ByteOrder::readLE32(p + 3);
            length = 7 + bank;
            next = -1;
        } else if (cmd == 0x97) {
            // avail + 1 makes the test below fail, which ends the walk at a command whose size
            // field is cut off.
            length = avail < 6 ? avail + 1 : 6 + (size_t)ByteOrder::readLE32(p + 2);
        } else if (cmd == 0x4F || cmd == 0x50 || cmd == 0x64) {
            length = 2;
        } else if (cmd == 0x62 || cmd == 0x63 || (cmd >= 0x70 && cmd <= 0x8F)) {
            length = 1;
        } else if (cmd == 0x61 || (cmd >= 0xD0 && cmd <= 0xDF)) {
            length = 3;
        } else if (cmd == 0x96) {
            length = 5;
        } else if (cmd >= 0xF0) {
            length = 2;
        } else {
            length = (size_t)command_len(cmd);
        }
        if (length > avail)
            break;
        if (cmd == 0xE0 + i) {
            const uint32_t offset = ByteOrder::readLE32(p + 1);
            // The same test as when the command is run, so a start outside the bank counts as a
            // stop.
            next = offset == 0xFFFFFFFFu || offset >= bank ? -1 : (long)offset;
        }
        pos += length;
    }
    return next;
}

// Decides which FM chip the clock belongs to when the header has one field for both: the first FM
// write in the stream settles it. If the stream ends without one, both clocks stay as they were.
void Vgm_Emu_Impl::update_fm_rates(long* ym2413_clock, long* ym2612_clock) const
{
    const unsigned char* const base = file_begin();
    size_t pos = stream_start + 0x40;
    while (pos < stream_end) {
        const unsigned char* p = base + pos;
        size_t avail = stream_end - pos;
        switch (*p) {
        case 0x66:
            return;
        case 0x50:
        case 0x64:
            pos += 2;
            break;
        case 0x61:
            pos += 3;
            break;
        // Skipped as a whole, so that sample bytes are not mistaken for FM writes.
        case 0x67: {
            if (avail < 7)
                return;
            uint32_t size = ByteOrder::readLE32(p + 3);
            if (size > avail - 7)
                return;
            pos += 7 + (size_t)size;
            break;
        }
        case 0x51:
            *ym2612_clock = 0;
            return;
        // A YM2612 write: the clock moves over to that chip, and the zero left behind keeps
        // setup_fm from choosing the YM2413.
        case 0x52:
        case 0x53:
            *ym2612_clock = *ym2413_clock;
            *ym2413_clock = 0;
            return;
        // The clock belongs to a chip that is not emulated here, so both become 0 and setup_fm
        // goes on without FM.
        case 0x54:
            *ym2413_clock = 0;
            *ym2612_clock = 0;
            return;
        default:
            pos += (size_t)command_len(*p);
            break;
        }
    }
}
