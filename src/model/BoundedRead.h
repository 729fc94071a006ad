// Reading a file or stream whose size is capped.
#pragma once

#include <QByteArray>

class QIODevice;

// What the device holds from its position on, but never more than limit + 1 bytes, so a caller can tell a
// device over the limit from one exactly at it. The buffer grows with what arrives: QIODevice::read(n)
// sizes its result for n before it reads, which for a limit of hundreds of megabytes costs far more than
// reading a small file. A sequential device is read until it has nothing more to give.
QByteArray readBounded(QIODevice& device, qint64 limit);
