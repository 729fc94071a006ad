// Plays a VGM file through the program's own engine, as the media player does, and prints how loud it
// was: "frames <n> peak <p> rms <r>". Used by the end-to-end test on a file the program rendered.
#include "emu/cme.h"

#include <QFile>

#include <cmath>
#include <cstdio>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.vgm>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    constexpr int kRate = 44100;
    cme_emu_t* emu = nullptr;
    if (const char* error = cme_open_data(bytes.constData(), bytes.size(), &emu, kRate)) {
        std::fprintf(stderr, "engine: %s\n", error);
        return 1;
    }
    if (const char* error = cme_start_track(emu, 0)) {
        std::fprintf(stderr, "engine: %s\n", error);
        cme_delete(emu);
        return 1;
    }
    // At most a minute; the track ends earlier.
    std::vector<short> buffer(2 * 1024);
    long frames = 0;
    int peak = 0;
    double sumSquares = 0.0;
    while (frames < 60L * kRate && !cme_track_ended(emu)) {
        cme_play(emu, int(buffer.size()), buffer.data());
        for (short sample : buffer) {
            peak = std::max(peak, std::abs(int(sample)));
            sumSquares += double(sample) * double(sample);
        }
        frames += long(buffer.size() / 2);
    }
    cme_delete(emu);
    std::printf("frames %ld peak %d rms %.1f\n", frames, peak, std::sqrt(sumSquares / double(frames * 2)));
    return 0;
}
