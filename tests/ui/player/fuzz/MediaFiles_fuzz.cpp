// Feeds arbitrary bytes to what the media player reads from a file before it plays it: the file read
// itself, the VGM check, the length and the GD3 tag, and the raw-PCM wrap, whose stream always passes
// the check.
#include "ui/player/MediaFiles.h"
#include "vgm/GD3.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath("tune.vgm");
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size())
        std::abort();
    out.close();

    const MediaFiles::FileContents file = MediaFiles::readFile(path);
    if (file.error.isEmpty() != !bytes.isEmpty() || (file.error.isEmpty() && file.bytes != bytes))
        std::abort();
    MediaFiles::vgmProblem(file.bytes);
    MediaFiles::totalSamples(file.bytes);
    GD3::parseGd3(file.bytes);

    const QByteArray wrapped = MediaFiles::wrapPCM(bytes);
    if (!MediaFiles::vgmProblem(wrapped).isEmpty() || MediaFiles::totalSamples(wrapped) != quint32(size))
        std::abort();
    return 0;
}
