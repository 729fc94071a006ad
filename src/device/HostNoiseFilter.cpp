/*
 * Points standard error at an in-memory file on construction; on destruction restores it, reads
 * the capture back and writes on the lines that pass the filter.
 */
#include "device/HostNoiseFilter.h"

#include <QList>

#include <cstdio>
#include <sys/mman.h>
#include <unistd.h>

HostNoiseFilter::HostNoiseFilter()
{
    std::fflush(stderr);
    _capture = memfd_create("audio-probe", MFD_CLOEXEC);
    _saved = _capture >= 0 ? dup(STDERR_FILENO) : -1;
    // If any step fails, both descriptors end at -1 and the destructor returns early, leaving
    // standard error as it was.
    if (_saved < 0 || dup2(_capture, STDERR_FILENO) < 0) {
        closeDescriptors();
        _saved = -1;
    }
}

HostNoiseFilter::~HostNoiseFilter()
{
    if (_saved < 0)
        return;
    // Flush before switching back, or text still buffered would bypass the filter.
    std::fflush(stderr);
    dup2(_saved, STDERR_FILENO);
    QByteArray printed;
    char buffer[4096];
    // Writing left the file offset at the end, so rewind before reading.
    lseek(_capture, 0, SEEK_SET);
    for (ssize_t count; (count = read(_capture, buffer, sizeof buffer)) > 0;)
        printed.append(buffer, count);
    closeDescriptors();
    QByteArray kept;
    for (const QByteArray& line : printed.split('\n')) {
        if (!line.isEmpty() && !isJACKNoise(line))
            kept += line + '\n';
    }
    for (qsizetype done = 0; done < kept.size();) {
        // write may accept only part of the data; continue from there.
        const ssize_t count = write(STDERR_FILENO, kept.constData() + done, size_t(kept.size() - done));
        if (count <= 0)
            break;
        done += count;
    }
}

bool HostNoiseFilter::isJACKNoise(const QByteArray& line)
{
    return line.contains("jack") || line.contains("Jack") || line.contains("JACK")
        || line.startsWith("Cannot connect to server");
}

void HostNoiseFilter::closeDescriptors()
{
    if (_capture >= 0)
        close(_capture);
    if (_saved >= 0)
        close(_saved);
    _capture = -1;
}
