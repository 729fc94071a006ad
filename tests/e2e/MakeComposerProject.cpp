// Writes the composer's end-to-end project: a template with a short tune on its first three channels, so
// the front pattern has three tracks for the composer to draw.
//
//   e2e_make_composer_project <template.vlp> <project.vlp>
#include "model/BSON.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <template.vlp> <project.vlp>\n", argv[0]);
        return 2;
    }
    Project project;
    try {
        project = BSON::decode(QString::fromLocal8Bit(argv[1]));
    } catch (const char* error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error);
        return 1;
    }
    if (project.channels().size() < 3) {
        std::fprintf(stderr, "%s has fewer than three channels\n", argv[1]);
        return 1;
    }
    const int keys[] = {60, 64, 67, 72};
    for (int channel = 0; channel < 3; ++channel) {
        Track* track = project.getFrontPattern()->getTrack(channel);
        for (int beat = 0; beat < 4; ++beat)
            track->addItem(float(beat), Note(keys[beat] - 12 * channel, 1.0f, 100));
    }
    QSaveFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(project)) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
