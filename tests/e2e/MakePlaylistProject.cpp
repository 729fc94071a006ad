// Writes the playlist end-to-end test's project: one SSG channel with the envelope on and four patterns of
// one bar (4 beats at tempo 120: two seconds each), each a different short melody; nothing placed on the
// playlist yet, song mode.
#include "model/BSON.h"
#include "model/Note.h"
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
    while (project.channelCount() < 1)
        project.addChannel();
    Channel& channel = project.getChannel(0);
    channel.setType(Channel::SSG);
    channel.setName(QStringLiteral("SSG"));
    static_cast<SSGChannelSettings*>(channel.settings())->setTone(true);
    static_cast<SSGChannelSettings*>(channel.settings())->setEnvelope(true);
    project.setTempo(120);
    project.setBeatsPerBar(4);
    const int roots[] = {60, 65, 67, 72};
    for (int p = 0; p < 4; ++p) {
        Track* track = project.getPattern(p)->getTrack(0);
        for (int n = 0; n < 4; ++n)
            track->addItem(float(n), Note(roots[p] + (n % 2) * 4, 0.5f, 100));
        project.getPattern(p)->setName(QStringLiteral("Part %1").arg(QChar('A' + p)));
    }
    project.setPlayMode(Project::SONG);

    QSaveFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(BSON::encode(project)) < 0 || !file.commit()) {
        std::fprintf(stderr, "could not write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
