// Pauses of the real output: the program's PortAudio output plays silence into a private PulseAudio null
// sink, and every pause between two callbacks longer than 500 ms is counted over a fixed number of
// callbacks (--callbacks N, default 2000) at 128, 256 and 512 frames per buffer (--frames N for one size).
//
// Each size runs twice: into the bare null sink, and into the null sink held to short blocks by a silent
// stream (the set-up the other benchmarks and the end-to-end tests use). The host's underruns are counted
// too: through the ALSA plugin each one reconnects the stream, which the bare sink answers with a pause.
#include "BenchPulse.h"
#include "device/PortAudioBackend.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kStallMs = 500.0;

struct PauseLog {
    static void render(short* out, unsigned long frames, void* context)
    {
        std::memset(out, 0, frames * PortAudioBackend::kChannels * sizeof(short));
        static_cast<PauseLog*>(context)->record(Clock::now());
    }

    void record(Clock::time_point now)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (count > 0) {
                const double ms = std::chrono::duration<double, std::milli>(now - last).count();
                longestMs = std::max(longestMs, ms);
                if (ms > kStallMs)
                    stalls.push_back(ms);
            }
            last = now;
            ++count;
        }
        changed.notify_all();
    }

    // False when the host stops calling for 10 s.
    bool waitForCallbacks(long callbacks)
    {
        std::unique_lock<std::mutex> lock(mutex);
        long seen = count;
        while (count < callbacks) {
            if (!changed.wait_for(lock, std::chrono::seconds(10), [&] { return count != seen; }))
                return false;
            seen = count;
        }
        return true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    Clock::time_point last;
    long count = 0;
    double longestMs = 0.0;
    std::vector<double> stalls;
};

// One stream of the given size on a fresh server; prints one line.
bool run(int frames, long callbacks, bool keepSinkRunning)
{
    std::printf("  %4d frames, %-22s ", frames, keepSinkRunning ? "sink kept running:" : "bare null sink:");
    std::fflush(stdout);
    bench::PulseServer server;
    if (!server.start(keepSinkRunning)) {
        std::printf("no PulseAudio server could be started\n");
        return false;
    }
    PortAudioBackend backend;
    if (backend.initialize() != 0) {
        std::printf("PortAudio did not start\n");
        return false;
    }
    PauseLog log;
    const Clock::time_point began = Clock::now();
    bool ok = backend.defaultOutputDevice() >= 0 &&
              backend.openStream(backend.defaultOutputDevice(), frames, &PauseLog::render, &log) == 0;
    if (ok && backend.startStream() == 0) {
        const bool finished = log.waitForCallbacks(callbacks);
        backend.stopStream();
        backend.closeStream();
        const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
        std::lock_guard<std::mutex> lock(log.mutex);
        std::printf("stalls > 500 ms: %zu in %ld callbacks, longest pause %.1f ms, underruns %ld, %.1f s%s",
                    log.stalls.size(), log.count, log.longestMs, backend.underruns(), seconds,
                    finished ? "" : " (the host stopped calling)");
        for (size_t i = 0; i < log.stalls.size(); ++i)
            std::printf("%s%.0f", i == 0 ? "  [ms: " : " ", log.stalls[i]);
        std::printf("%s\n", log.stalls.empty() ? "" : "]");
        ok = finished;
    } else {
        std::printf("the default output did not open\n");
        ok = false;
    }
    backend.terminate();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    std::vector<int> sizes{128, 256, 512};
    long callbacks = 2000;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        bool ok = i + 1 < arguments.size();
        const long value = ok ? arguments[i + 1].toLong(&ok) : 0;
        if (ok && arguments[i] == "--frames" && value >= 16 && value <= 8192)
            sizes = {int(value)};
        else if (ok && arguments[i] == "--callbacks" && value >= 10)
            callbacks = value;
        else {
            std::fprintf(stderr, "usage: bench_stalls [--frames N] [--callbacks N]\n");
            return 2;
        }
        ++i;
    }
    std::printf("PortAudio into a PulseAudio null sink, silence, %ld callbacks per run:\n", callbacks);
    for (int frames : sizes)
        for (bool kept : {false, true})
            run(frames, callbacks, kept);
    return 0;
}
