// The live input poller with nothing arriving: how often it reads, what it costs, how fast it stops; and
// with no device at all, when it should not read.
#include "midi/FakeMIDIBackend.h"
#include "midi/MIDIInput.h"
#include "midi/MIDIPoller.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

int main()
{
    auto* backend = new FakeMIDIBackend;
    backend->addDevice("Keys", true);
    MIDIInput::setBackend(backend);
    MIDIInput::instance()->init();

    double worstStopMs = 0.0;
    for (int run = 0; run < 20; ++run) {
        MIDIPoller poller;
        poller.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + run));
        const auto start = std::chrono::steady_clock::now();
        poller.stop();
        poller.wait();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstStopMs = std::max(worstStopMs, ms);
    }

    MIDIPoller poller;
    const int readsBefore = backend->readCount();
    const std::clock_t cpuBefore = std::clock();
    poller.start();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    poller.stop();
    poller.wait();
    const double cpuMs = 1000.0 * double(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
    std::printf("poller idle: %d reads/s, %.1f ms CPU per s\n", backend->readCount() - readsBefore, cpuMs);
    std::printf("poller stop: worst %.2f ms of 20\n", worstStopMs);
    MIDIInput::destroy();

    // No MIDI device, as on most machines: the poller should wait without reading.
    auto* empty = new FakeMIDIBackend;
    MIDIInput::setBackend(empty);
    MIDIInput::instance()->init();
    {
        MIDIPoller idle;
        const std::clock_t before = std::clock();
        idle.start();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        idle.stop();
        idle.wait();
        const double ms = 1000.0 * double(std::clock() - before) / CLOCKS_PER_SEC;
        std::printf("poller without a device: %d reads/s, %.1f ms CPU per s\n", empty->readCount(), ms);
    }
    MIDIInput::destroy();
    return 0;
}
