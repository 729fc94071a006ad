// Prints what a project file holds, one line per channel: "<index> <type> <name>: <keys of the notes in
// the front pattern>". The end-to-end test reads a project the program saved with it.
#include "model/BSON.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <project.vlp>\n", argv[0]);
        return 2;
    }
    try {
        const Project project = BSON::decode(QString::fromLocal8Bit(argv[1]));
        const Pattern* front = project.getFrontPattern();
        for (int index = 0; index < project.channelCount(); ++index) {
            const Channel& channel = project.getChannel(index);
            QStringList keys;
            if (front && front->hasTrack(index)) {
                for (const Track::Item* item : front->getTrack(index)->items())
                    keys << QString::number(item->note().key());
            }
            std::printf("%d %d %s: %s\n", index, int(channel.type()), channel.name().toUtf8().constData(),
                        keys.join(QLatin1Char(' ')).toUtf8().constData());
        }
    } catch (const char* error) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    return 0;
}
