#pragma once

// The timing of a benchmark's repeated step and the figures printed from the times: header-only, so every
// benchmark folder can use it without a library of its own.

#include <QElapsedTimer>

#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>

namespace bench {

// The CPU time of this thread: on a shared machine a step's wall time also holds the time others ran.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct StepTime {
    double wallMs = 0.0;
    double cpuMs = 0.0;
};

// Runs step once and times it.
template <typename Step>
StepTime measure(Step&& step)
{
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = threadCpuMs();
    std::forward<Step>(step)();
    const double cpu = threadCpuMs() - cpuStart;
    return {double(wall.nsecsElapsed()) / 1e6, cpu};
}

// The wall time of one run of step.
template <typename Step>
double wallMs(Step&& step)
{
    return measure(std::forward<Step>(step)).wallMs;
}

struct Figures {
    double mean = 0.0;
    double worst = 0.0;
    // The index of the worst value in the order given.
    int worstIndex = 0;
    double p99 = 0.0;
};

inline Figures figures(const std::vector<double>& values)
{
    Figures f;
    if (values.empty())
        return f;
    double sum = 0.0;
    for (double value : values)
        sum += value;
    f.mean = sum / double(values.size());
    const auto worst = std::max_element(values.begin(), values.end());
    f.worst = *worst;
    f.worstIndex = int(worst - values.begin());
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    f.p99 = sorted[sorted.size() * 99 / 100];
    return f;
}

} // namespace bench
