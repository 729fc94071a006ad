// Writes the rack end-to-end test's project: a white-noise channel "Drums" and a tone channel "Lead" with
// empty tracks, tempo 120, four beats a bar, played in pattern mode. The test writes the steps itself.
#include "model/BSON.h"
#include "model/NoiseChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"

#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <project.vlp>\n", argv[0]);
        return 2;
    }
    Project project;
    while (project.channelCount() > 0)
        project.removeChannel(0);
    project.addChannel();
    project.addChannel();
    Channel& drums = project.getChannel(0);
    drums.setName(QStringLiteral("Drums"));
    drums.setType(Channel::NOISE);
    static_cast<NoiseChannelSettings*>(drums.settings())->setNoiseType(NoiseChannelSettings::WHITE);
    project.getChannel(1).setName(QStringLiteral("Lead"));
    project.setTempo(120);
    project.setBeatsPerBar(4);
    project.getPattern(0);
    project.setPlayMode(Project::PATTERN);

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(project)) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
