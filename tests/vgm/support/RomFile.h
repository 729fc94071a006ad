#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace vgmtest {

// Writes a PCM sample ROM holding the samples (named s0, s1, ...) at path; returns path.
QString writeRom(const QString& path, const QList<QByteArray>& samples);

// A sample of n bytes counting up from first (wrapping at 256).
QByteArray ramp(int n, int first = 0);

} // namespace vgmtest
