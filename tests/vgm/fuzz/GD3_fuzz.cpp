// Feeds arbitrary bytes to the GD3 tag reader, from memory and from a file: both must read the same tag.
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
    const GD3 fromMemory = GD3::parseGd3(bytes);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        std::abort();
    file.close();
    const GD3 fromFile = GD3::parseGd3(path);
    if (fromFile.title() != fromMemory.title() || fromFile.game() != fromMemory.game()
        || fromFile.author() != fromMemory.author() || fromFile.releaseDate() != fromMemory.releaseDate())
        std::abort();
    return 0;
}
