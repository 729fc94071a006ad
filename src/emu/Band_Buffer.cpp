#include "emu/Band_Buffer.h"

#include <cmath>

// The integrator and the synths rely on both; every supported compiler does them this way.
static_assert((-3 >> 1) == -2, "right shift of negative values must be arithmetic");
static_assert((int16_t)0x18000 == -32768, "conversion to 16 bits must wrap in two's complement");

namespace {

const double kPi = 3.1415926535897932384626433832795029;

// No clock rate set yet: any step lands far beyond the buffer and trips its precondition.
const uint32_t kNoClockFactor = 0x7FFFFFFF;

// Treble the synths get when a volume is set before any filter.
const double kDefaultTrebleDb = -8.0;

// Sum of cosines with a geometric rolloff: a sinc whose treble falls by the given dB.
void gen_sinc(float* out, int count, double oversample, double treble, double cutoff)
{
    if (cutoff >= 0.999)
        cutoff = 0.999;
    if (treble != treble)
        treble = 0.0; // not a number (a damaged setting): leave the treble flat
    if (treble < -300.0)
        treble = -300.0;
    if (treble > 5.0)
        treble = 5.0;

    const double maxh = 4096.0;
    const double rolloff = std::pow(10.0, 1.0 / (maxh * 20.0) * treble / (1.0 - cutoff));
    const double pow_a_n = std::pow(rolloff, maxh - maxh * cutoff);
    const double to_angle = kPi / 2 / maxh / oversample;
    for (int i = 0; i < count; i++) {
        double angle = ((i - count) * 2 + 1) * to_angle;
        double angle_maxh = angle * maxh;
        double angle_maxh_mid = angle_maxh * cutoff;

        double y = maxh;
        if (angle_maxh_mid != 0.0)
            y = std::sin(angle_maxh_mid) / angle_maxh_mid * maxh;

        double cosa = std::cos(angle);
        double den = 1 + rolloff * (rolloff - cosa - cosa);
        // The sum's closed form is 0/0 at angle 0, where y already holds the limit.
        if (den > 1e-13) {
            double num = (std::cos(angle_maxh - angle) * rolloff - std::cos(angle_maxh)) * pow_a_n
                - std::cos(angle_maxh_mid - angle) * rolloff + std::cos(angle_maxh_mid);
            y = y * cutoff + num / den;
        }
        out[i] = (float)y;
    }
}

} // namespace

void band_eq_t::generate(float* out, int count) const
{
    double oversample = 144.0 / count + 0.85;
    double half_rate = sample_rate * 0.5;
    if (cutoff_freq)
        oversample = half_rate / cutoff_freq;
    double cutoff = rolloff_freq * oversample / half_rate;

    gen_sinc(out, count, band_res * oversample, treble, cutoff);

    // Hamming window over the half kernel: the edge is the window's end, the last value its middle.
    for (int i = count - 1; i >= 0; i--) {
        float c = (float)std::cos(i * kPi / (count - 1));
        out[i] *= 0.54f - 0.46f * c;
    }
}

Band_Buffer::Band_Buffer()
    : clock_factor_(kNoClockFactor),
      write_offset_(0),
      buffer_(nullptr),
      buffer_size_(0),
      read_accum_(0),
      bass_shift_(0),
      sample_rate_(0),
      clock_rate_(0),
      bass_freq_(16),
      length_(0),
      modified_(0)
{
}

Band_Buffer::~Band_Buffer()
{
    std::free(buffer_);
}

vorple_err_t Band_Buffer::set_sample_rate(long rate, int msec)
{
    assert(rate > 0 && msec >= 0);
    long size = band_max_length;
    if (msec) {
        size = (rate * (msec + 1) + 999) / 1000;
        assert(size < band_max_length);
    }

    if (size != buffer_size_ || !buffer_) {
        void* p = std::realloc(buffer_, (size + band_buffer_extra) * sizeof *buffer_);
        if (!p)
            return "Out of memory";
        buffer_ = static_cast<band_word_t*>(p);
    }

    buffer_size_ = (int)size;
    sample_rate_ = rate;
    length_ = (int)(size * 1000 / rate - 1);
    assert(!msec || length_ == msec);
    if (clock_rate_)
        clock_rate(clock_rate_);
    bass_freq(bass_freq_);
    clear();
    return nullptr;
}

void Band_Buffer::clock_rate(long rate)
{
    clock_rate_ = rate;
    clock_factor_ = (uint32_t)clock_rate_factor(rate);
}

int Band_Buffer::clock_rate_factor(long rate) const
{
    double ratio = (double)sample_rate_ / rate;
    int factor = (int)std::floor(ratio * (1L << BAND_BUFFER_ACCURACY) + 0.5);
    assert(factor > 0 || !sample_rate_);
    return factor;
}

void Band_Buffer::bass_freq(int freq)
{
    bass_freq_ = freq;
    if (!sample_rate_)
        return; // applied by set_sample_rate
    int shift = 31;
    if (freq > 0) {
        shift = 13;
        long f = ((long)freq << 16) / sample_rate_;
        while ((f >>= 1) && --shift) { }
    }
    bass_shift_ = shift;
}

void Band_Buffer::end_frame(int t)
{
    write_offset_ += (uint32_t)t * clock_factor_;
    assert(samples_avail() <= (long)buffer_size_);
}

long Band_Buffer::count_clocks(long count) const
{
    assert(clock_rate_ && clock_factor_ != kNoClockFactor);
    if (count > buffer_size_)
        count = buffer_size_;
    uint32_t time = (uint32_t)count << BAND_BUFFER_ACCURACY;
    return (long)((time - write_offset_ + clock_factor_ - 1) / clock_factor_);
}

void Band_Buffer::remove_silence(long count)
{
    assert(count <= samples_avail());
    write_offset_ -= (uint32_t)count << BAND_BUFFER_ACCURACY;
}

void Band_Buffer::remove_samples(long count)
{
    if (!count)
        return;
    remove_silence(count);
    long remain = samples_avail() + band_buffer_extra;
    std::memmove(buffer_, buffer_ + count, remain * sizeof *buffer_);
    std::memset(buffer_ + remain, 0, count * sizeof *buffer_);
}

long Band_Buffer::read_samples(int16_t* out, long max, int stereo)
{
    long count = samples_avail();
    if (count > max)
        count = max;
    if (!count)
        return 0;

    const int step = stereo ? 2 : 1;
    const int shift = bass_shift_;
    const band_word_t* in = buffer_;
    int accum = read_accum_;
    for (long n = count; n--;) {
        int s = accum >> band_read_shift;
        if (s > 32767)
            s = 32767;
        else if (s < -32768)
            s = -32768;
        *out = (int16_t)s;
        out += step;
        accum = (int)((uint32_t)accum + (uint32_t)*in++ - (uint32_t)(accum >> shift));
    }
    read_accum_ = accum;
    remove_samples(count);
    return count;
}

void Band_Buffer::clear(int entire)
{
    long count = (entire ? buffer_size_ : samples_avail()) + band_buffer_extra;
    write_offset_ = 0;
    read_accum_ = 0;
    modified_ = 0;
    if (buffer_)
        std::memset(buffer_, 0, count * sizeof *buffer_);
}

void Band_Buffer::mix_samples(const int16_t* in, long count)
{
    assert(buffer_size_ != 1);
    // Steps land at the centre of an impulse, 8 words on; plain samples line up with them.
    long start = samples_avail() + band_widest_impulse / 2;
    assert(start + count < buffer_size_ + band_buffer_extra);
    uint32_t* out = reinterpret_cast<uint32_t*>(buffer_) + start;
    uint32_t prev = 0;
    for (long n = 0; n < count; n++) {
        uint32_t s = (uint32_t)(int32_t)in[n] << band_read_shift;
        *out++ += s - prev;
        prev = s;
    }
    *out -= prev;
}

Silent_Band_Buffer::Silent_Band_Buffer()
{
    clock_factor_ = 0;
    write_offset_ = 0;
    buffer_size_ = 1;
    std::memset(words_, 0, sizeof words_);
    buffer_ = words_;
}

Silent_Band_Buffer::~Silent_Band_Buffer()
{
    buffer_ = nullptr; // the words are ours, not the heap's
}

Band_Synth_::Band_Synth_(int16_t* impulses_, int width_)
    : target_buf(nullptr),
      last_amp(0),
      delta_factor(0),
      volume_unit_(0.0),
      impulses(impulses_),
      width(width_),
      kernel_unit(0)
{
}

void Band_Synth_::treble_eq(const band_eq_t& eq)
{
    // 64 zeros, the half kernel, then its first 64 values mirrored past the centre.
    float fimpulse[band_res / 2 * (band_widest_impulse - 1) + band_res * 2];
    const int half = band_res / 2 * (width - 1);
    eq.generate(&fimpulse[band_res], half);
    for (int i = band_res; i--;)
        fimpulse[band_res + half + i] = fimpulse[band_res + half - 1 - i];
    for (int i = 0; i < band_res; i++)
        fimpulse[i] = 0.0f;

    double total = 0.0;
    for (int i = 0; i < half; i++)
        total += fimpulse[band_res + i];

    // Each phase pair of the full kernel should sum to kernel_unit.
    const double rescale = 1.0 / total * 0x4000;
    kernel_unit = 0x8000;

    // Each impulse is the kernel integrated over one output sample.
    double sum = 0.0;
    double next = 0.0;
    const int size = impulses_size();
    for (int i = 0; i < size; i++) {
        impulses[i] = (int16_t)std::floor((next - sum) * rescale + 0.5);
        sum += fimpulse[i];
        next += fimpulse[i + band_res];
    }
    adjust_impulse();

    // Re-apply the volume; clearing it first keeps volume_unit from taking it as unchanged.
    double vol = volume_unit_;
    if (vol != 0.0) {
        volume_unit_ = 0.0;
        volume_unit(vol);
    }
}

void Band_Synth_::adjust_impulse()
{
    const int size = impulses_size();
    for (int p = band_res; p-- >= band_res / 2;) {
        int p2 = band_res - 2 - p;
        long error = kernel_unit;
        for (int i = 1; i < size; i += band_res) {
            error -= impulses[i + p];
            error -= impulses[i + p2];
        }
        if (p == p2)
            error /= 2; // the middle phase reads the same values forwards and backwards
        impulses[size - band_res + p] = (int16_t)(impulses[size - band_res + p] + error);
    }
}

void Band_Synth_::volume_unit(double new_unit)
{
    if (new_unit == volume_unit_)
        return;
    if (!kernel_unit)
        treble_eq(band_eq_t(kDefaultTrebleDb));

    volume_unit_ = new_unit;
    double factor = new_unit * (1L << band_sample_bits) / kernel_unit;

    if (factor > 0.0) {
        // A small volume would leave a factor of 0 or 1 with no precision: shrink the
        // impulses instead and keep the factor at 2 or more.
        int shift = 0;
        while (factor < 2.0) {
            shift++;
            factor *= 2.0;
        }
        if (shift) {
            assert(shift < 16 && (kernel_unit >> shift) > 0);
            kernel_unit >>= shift;
            const long offset = 0x8000 + (1L << (shift - 1));
            const long offset2 = 0x8000 >> shift;
            for (int i = impulses_size(); i--;)
                impulses[i] = (int16_t)(((impulses[i] + offset) >> shift) - offset2);
            adjust_impulse();
        }
    }
    delta_factor = (int)std::floor(factor + 0.5);
}

void Band_Synth_Fast_::volume_unit(double unit)
{
    delta_factor = (int)std::floor(unit * (1L << band_sample_bits) + 0.5);
}
