#pragma once

#include <QByteArray>

#include <vector>

namespace vgmtest {

// A compiled file played by the program's own engine from its start: frames of both outputs summed.
std::vector<int> render(const QByteArray& file, int frames, bool discretePCM = false);

// Root mean square of count samples from the given one.
double rms(const std::vector<int>& samples, int from, int count);

} // namespace vgmtest
