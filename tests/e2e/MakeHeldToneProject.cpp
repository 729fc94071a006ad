// Writes the mix end-to-end test's project: one FM channel "Sine" with a plain sine holding key 57 (440 Hz)
// for 64 beats at tempo 120, in a song without loop: 32 seconds of a tone that never falls silent.
#include "device/support/SoundCheck.h"
#include "model/BSON.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <project.vlp>\n", argv[0]);
        return 2;
    }
    Project project;
    makeSineFMChannel(project, 0);
    project.getChannel(0).setName(QStringLiteral("Sine"));
    project.setTempo(120);
    project.setBeatsPerBar(4);
    project.getPattern(0)->getTrack(0)->addItem(0.0f, Note(57, 64.0f, 100));
    project.playlist().addItem(0.0f, 0);
    project.setPlayMode(Project::SONG);

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(project)) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
