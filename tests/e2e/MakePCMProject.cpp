// Writes the PSG/PCM end-to-end test's project: channel 0 "Drums" (PCM, key 60 mapped to sample 0) with
// notes on keys 60 (beat 0) and 64 (beat 2), and channel 1 "Square" (SSG, tone on). No ROM yet: the test builds one and
// sets it in the program.
#include "model/BSON.h"
#include "model/Note.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/SSGChannelSettings.h"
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
    project.addChannel();
    project.addChannel();
    project.getChannel(0).setType(Channel::PCM);
    project.getChannel(0).setName(QStringLiteral("Drums"));
    static_cast<PCMChannelSettings*>(project.getChannel(0).settings())->setSample(60, 0);
    project.getChannel(1).setType(Channel::SSG);
    project.getChannel(1).setName(QStringLiteral("Square"));
    static_cast<SSGChannelSettings*>(project.getChannel(1).settings())->setTone(true);
    project.setTempo(120);
    Track* drums = project.getPattern(0)->getTrack(0);
    drums->addItem(0.0f, Note(60, 1.0f, 100));
    // A beat of rest between the notes, so each is heard on its own.
    drums->addItem(2.0f, Note(64, 1.0f, 100));
    project.playlist().addItem(0.0f, 0);
    project.setPlayMode(Project::SONG);

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(project)) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
