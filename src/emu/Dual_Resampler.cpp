/*
 * Turns FM frames into output-rate stereo and adds the band buffer's signal in a single pass.
 * setup must run before reset, because the frame sizes are worked out from the resampler's ratio.
 * dual_play cuts requests of varying length into fixed frames; for each one play_frame_ has the
 * derived class write FM samples straight into the resampler's input, filters them into sample_buf
 * and mixes from there. The resampler carries its phase and unconsumed input from one read to the
 * next, so frame borders leave no gap.
 */
#include "emu/Dual_Resampler.h"

#include "emu/Band_Buffer.h"

#include <cmath>
#include <cstring>

namespace {

const double kPi = 3.14159265358979323846;

const int kMaxPhases = 32;

short clamp16(long s)
{
    if (s > 32767)
        return 32767;
    if (s < -32768)
        return -32768;
    return (short)s;
}

// One phase of the low-pass: a sinc with rolloff, shaped by a raised-cosine window of width
// taps, offset by a fraction of an input pair and spaced to the lower of the two rates.
void make_phase(double rolloff, int width, double offset, double spacing, double scale, int count,
    short* out)
{
    const double maxh = 256;
    const double step = kPi / maxh * spacing;
    const double to_w = maxh * 2 / width;
    const double pow_a_n = std::pow(rolloff, maxh);
    scale /= maxh * 2;

    double angle = (count / 2 - 1 + offset) * -step;
    for (int i = 0; i < count; ++i) {
        out[i] = 0;
        double w = angle * to_w;
        // Taps outside the window stay 0; inside it, cos(w) + 1 falls smoothly to 0 at both edges.
        if (std::fabs(w) < kPi) {
            double rca = rolloff * std::cos(angle);
            // num / den is the closed form of the sum of rolloff^k * cos(k * angle) for k = 0 to
            // 255, and subtracting scale removes the k = 0 term. rolloff must stay below 1, or den
            // becomes 0 at angle 0.
            double num = 1 - rca - pow_a_n * std::cos(maxh * angle)
                + pow_a_n * rolloff * std::cos((maxh - 1) * angle);
            double den = 1 - rca - rca + rolloff * rolloff;
            double sinc = scale * num / den - scale;
            out[i] = (short)(std::cos(w) * sinc + sinc);
        }
        angle += step;
    }
}

} // namespace

// Fir_Resampler_

Fir_Resampler_::Fir_Resampler_(int taps, sample_t* impulses)
    : taps_(taps)
    , history_size((taps - 1) * 2)
    , impulses_(impulses)
{
}

double Fir_Resampler_::time_ratio(double ratio, double rolloff, double gain)
{
    // The shortest cycle of phases whose input advance comes closest to a whole number.
    double pos = 0;
    double least_error = 2;
    double best = ratio;
    phase_count_ = 1;
    // With ratio 1.5, k = 1 misses a whole number by 0.5 and k = 2 reaches 3 exactly, so two
    // phases are kept and best is 3 / 2. The strict comparison keeps the shorter cycle on a tie.
    for (int k = 1; k <= kMaxPhases; ++k) {
        pos += ratio;
        double nearest = std::floor(pos + 0.5);
        double error = std::fabs(pos - nearest);
        if (error < least_error) {
            phase_count_ = k;
            best = nearest / k;
            least_error = error;
        }
    }

    skip_mask_ = 0;
    input_step_ = 2 * (int)std::floor(best);
    ratio_ = best;
    double fraction = std::fmod(best, 1.0);

    // Above ratio 1 the low-pass narrows to the output rate: at 1.5 the spacing is 2/3 and 12 taps
    // give a width of 8.
    double filter = ratio_ < 1.0 ? 1.0 : 1.0 / ratio_;
    pos = 0;
    for (int i = 0; i < phase_count_; ++i) {
        int width = (int)(taps_ * filter + 1) & ~1;
        make_phase(rolloff, width, pos, filter, 32767.0 * gain * filter, taps_, impulses_ + i * taps_);
        pos += fraction;
        // The threshold lies just under 1 so that rounding in the repeated additions cannot miss a
        // carry. At ratio 1.5 pos wraps after phase 1 and sets bit 1: the input moves one pair,
        // then two, which is three pairs for two outputs.
        if (pos >= 0.9999999) {
            pos -= 1.0;
            skip_mask_ |= 1u << i;
        }
    }
    clear();
    return ratio_;
}

vorple_err_t Fir_Resampler_::buffer_size(int n)
{
    if (n < 0)
        n = 0;
    if (vorple_err_t err = buf.resize((size_t)n + (size_t)history_size))
        return err;
    clear();
    return nullptr;
}

void Fir_Resampler_::clear()
{
    phase_ = 0;
    if (buf.size()) {
        write_pos = buf.begin() + history_size;
        // Zeroing the history is enough, since read never looks past write_pos.
        std::memset(buf.begin(), 0, (size_t)history_size * sizeof(sample_t));
    }
}

// Can be negative: with 12 taps, a last step of two pairs may leave 20 samples where the history
// is 22, giving -2, and play_frame_ then asks for that much more.
int Fir_Resampler_::written() const
{
    if (!write_pos)
        return 0;
    return (int)(write_pos - (buf.begin() + history_size));
}

void Fir_Resampler_::write(long n)
{
    assert(write_pos && n >= 0 && n <= buf.end() - write_pos);
    write_pos += n;
}

int Fir_Resampler_::read(sample_t* out, int count)
{
    if (!write_pos)
        return 0;
    sample_t* const out_start = out;
    const sample_t* in = buf.begin();
    const sample_t* end = write_pos;
    const sample_t* imp = impulses_ + phase_ * taps_;
    uint32_t skip = skip_mask_ >> phase_;
    int remain = phase_count_ - phase_;
    int pairs = count >> 1;

    // An output needs taps_ * 2 samples from in onward, so end moves back to the last start that
    // has them all.
    if (end - in >= taps_ * 2) {
        end -= taps_ * 2;
        while (pairs > 0 && in <= end) {
            --pairs;
            long left = 0;
            long right = 0;
            for (int j = 0; j < taps_; ++j) {
                left += imp[j] * in[2 * j];
                right += imp[j] * in[2 * j + 1];
            }
            // Saturate: a loud FM stream must clip, never wrap round.
            *out++ = clamp16(left >> 15);
            *out++ = clamp16(right >> 15);

            in += (skip & 1) * 2 + input_step_;
            skip >>= 1;
            imp += taps_;
            if (--remain == 0) {
                imp = impulses_;
                skip = skip_mask_;
                remain = phase_count_;
            }
        }
    }
    // remain is at least 1 here, so phase_ stays below phase_count_ and the next call resumes in
    // mid-cycle.
    phase_ = phase_count_ - remain;

    // What was not consumed becomes the next call's history.
    long left_over = write_pos - in;
    std::memmove(buf.begin(), in, (size_t)left_over * sizeof(sample_t));
    write_pos = buf.begin() + left_over;
    return (int)(out - out_start);
}

// Replays the stepping of read without touching samples. Right after clear, with 12 taps and ratio
// 1.5, four output samples need 26 input samples; the history supplies 22, so the result is 4.
int Fir_Resampler_::input_needed(long n) const
{
    long have = write_pos ? write_pos - buf.begin() : 0;
    long in = 0;
    long needed = 0;
    uint32_t skip = skip_mask_ >> phase_;
    int remain = phase_count_ - phase_;
    for (long pairs = n >> 1; pairs > 0; --pairs) {
        needed = in + taps_ * 2;
        in += (skip & 1) * 2 + input_step_;
        skip >>= 1;
        if (--remain == 0) {
            skip = skip_mask_;
            remain = phase_count_;
        }
    }
    long result = needed - have;
    return result > 0 ? (int)result : 0;
}

// Assumes a buffer holding just the history plus n, whatever write_pos says. With 12 taps and
// ratio 1.5 from phase 0, n = 4 puts end at 2; the starts 0 and 2 fit, giving 4 samples.
int Fir_Resampler_::avail_(long n) const
{
    long end = history_size + n - taps_ * 2;
    long in = 0;
    int count = 0;
    uint32_t skip = skip_mask_ >> phase_;
    int remain = phase_count_ - phase_;
    while (in <= end) {
        count += 2;
        in += (skip & 1) * 2 + input_step_;
        skip >>= 1;
        if (--remain == 0) {
            skip = skip_mask_;
            remain = phase_count_;
        }
    }
    return count;
}

// Drops the oldest samples and leaves phase_ alone. n should be even, as an odd count would swap
// left and right.
long Fir_Resampler_::skip_input(long n)
{
    if (!write_pos)
        return 0;
    long beyond = write_pos - (buf.begin() + history_size);
    if (beyond <= 0 || n <= 0)
        return 0;
    if (n > beyond)
        n = beyond;
    long keep = (write_pos - buf.begin()) - n;
    std::memmove(buf.begin(), buf.begin() + n, (size_t)keep * sizeof(sample_t));
    write_pos -= n;
    return n;
}

// Dual_Resampler

void Dual_Resampler::setup(double ratio, double rolloff, double gain)
{
    // Halved here because mix_samples doubles the FM again; the filter's peaks gain headroom
    // before read saturates them.
    resampler_.time_ratio(ratio, rolloff, gain * 0.5);
}

vorple_err_t Dual_Resampler::reset(int pairs)
{
    if (pairs <= 0)
        return "Invalid frame length";
    // The spare quarter lets resize grow the frame later without allocating.
    if (vorple_err_t err = sample_buf.resize((size_t)(pairs + pairs / 4) * 2))
        return err;
    sample_buf_size_ = 0; // so that resize recomputes the frame for the present ratio
    resize(pairs);
    resampler_size_ = fm_frame_size_ + fm_frame_size_ / 4;
    return resampler_.buffer_size(resampler_size_);
}

void Dual_Resampler::resize(int pairs)
{
    int n = pairs * 2;
    if (n != sample_buf_size_ && n > 0 && (size_t)n <= sample_buf.size()) {
        sample_buf_size_ = n;
        // The extra pair makes up for what floor drops: 800 pairs at ratio 1.5 ask for 2402
        // samples. play_frame_ subtracts what is left over, so the surplus does not pile up.
        fm_frame_size_ = 2 * (int)std::floor(pairs * resampler_.ratio()) + 2;
        clear();
    }
}

void Dual_Resampler::clear()
{
    // Marks sample_buf as fully delivered, so the next dual_play starts with a new frame.
    sample_buf_pos = sample_buf_size_;
    resampler_.clear();
}

void Dual_Resampler::play_frame_(Band_Buffer& band_buf, short* out)
{
    long pair_count = sample_buf_size_ >> 1;
    int band_time = (int)band_buf.count_clocks(pair_count);
    int room = fm_frame_size_ - resampler_.written();
    int new_count = play_frame(band_time, room, resampler_.buffer());
    assert(new_count >= 0 && new_count < resampler_size_);
    // Ending the frame makes its pair_count samples readable, which mix_samples relies on.
    band_buf.end_frame(band_time);
    assert(band_buf.samples_avail() == pair_count);

    resampler_.write(new_count);
    int count = resampler_.read(sample_buf.begin(), sample_buf_size_);
    assert(count == sample_buf_size_);
    (void)count;

    mix_samples(band_buf, out);
    band_buf.remove_samples(pair_count);
}

// out may be sample_buf itself, as for the tail in dual_play: both inputs of a pair are read
// before that pair is overwritten.
void Dual_Resampler::mix_samples(Band_Buffer& band_buf, short* out)
{
    Band_Reader reader;
    int bass = reader.begin(band_buf);
    const short* in = sample_buf.begin();
    for (int n = sample_buf_size_ >> 1; n > 0; --n) {
        // The mono PSG/AY/DAC level goes to both sides; the FM is doubled.
        long s = reader.read();
        long left = s + in[0] * 2L;
        long right = s + in[1] * 2L;
        reader.next(bass);
        out[0] = clamp16(left);
        out[1] = clamp16(right);
        in += 2;
        out += 2;
    }
    reader.end(band_buf);
}

void Dual_Resampler::dual_play(long count, short* out, Band_Buffer& band_buf)
{
    if (sample_buf_size_ <= 0) {
        std::memset(out, 0, (size_t)count * sizeof *out);
        return;
    }

    // Leftovers go first, since play_frame_ reuses sample_buf as its FM scratch space and would
    // destroy them.
    long buffered = sample_buf_size_ - sample_buf_pos;
    if (buffered > 0) {
        if (buffered > count)
            buffered = count;
        std::memcpy(out, sample_buf.begin() + sample_buf_pos, (size_t)buffered * sizeof *out);
        sample_buf_pos += (int)buffered;
        out += buffered;
        count -= buffered;
    }

    // Whole frames go straight to the caller.
    while (count >= sample_buf_size_) {
        play_frame_(band_buf, out);
        out += sample_buf_size_;
        count -= sample_buf_size_;
    }

    if (count > 0) {
        // With frames of 1600 samples and nothing buffered, a request for 2000 takes one whole
        // frame and 400 samples of this one; the other 1200 wait for the next call.
        play_frame_(band_buf, sample_buf.begin());
        std::memcpy(out, sample_buf.begin(), (size_t)count * sizeof *out);
        sample_buf_pos = (int)count;
    }
}
