// Writes the end-to-end tests' project: one FM channel with a plain sine playing key 57 (440 Hz) for
// 2 beats (or the beats given) at tempo 120, in a song without loop: one second of A, then the end of the song.
#include "device/support/SoundCheck.h"
#include "model/BSON.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const float beats = argc == 3 ? std::strtof(argv[2], nullptr) : 2.0f;
    if ((argc != 2 && argc != 3) || !(beats > 0.0f)) {
        std::fprintf(stderr, "usage: %s <project.vlp> [beats]\n", argv[0]);
        return 2;
    }
    Project project;
    makeSineFMChannel(project, 0);
    project.getChannel(0).setName(QStringLiteral("Sine"));
    project.setTempo(120);
    project.setBeatsPerBar(4);
    project.getPattern(0)->getTrack(0)->addItem(0.0f, Note(57, beats, 100));
    project.playlist().addItem(0.0f, 0);
    project.setPlayMode(Project::SONG);

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(project)) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
