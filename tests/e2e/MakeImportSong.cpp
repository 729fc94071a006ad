// Makes the patch-import end-to-end files from a project template: the template with a short tune on its
// first FM channel, saved as a project, and the same song rendered to VGM by the program's own compiler.
#include "model/BSON.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"
#include "vgm/VGMStream.h"

#include <QSaveFile>

#include <cstdio>

namespace {

bool write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <template.vlp> <song.vgm> <project.vlp>\n", argv[0]);
        return 2;
    }
    Project project;
    try {
        project = BSON::decode(QString::fromLocal8Bit(argv[1]));
    } catch (...) {
        std::fprintf(stderr, "could not read %s\n", argv[1]);
        return 1;
    }
    int fm = -1;
    for (int i = 0; i < project.channelCount() && fm < 0; ++i) {
        if (project.getChannel(i).type() == Channel::FM)
            fm = i;
    }
    if (fm < 0 || project.patterns().isEmpty()) {
        std::fprintf(stderr, "%s has no FM channel\n", argv[1]);
        return 1;
    }
    // Two octaves of one patch: the import shows both.
    Track* track = project.getPattern(0)->getTrack(fm);
    const int keys[] = {57, 69, 57, 69};
    for (int i = 0; i < 4; ++i)
        track->addItem(float(i), Note(keys[i], 0.9f, 100));
    if (project.playlist().items().isEmpty())
        project.playlist().addItem(0.0f, 0);
    project.setPlayMode(Project::SONG);
    VGMStream compiler(Vellophone_Studio::GenesisPreset);
    const QByteArray song = compiler.compile(project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    if (!write(QString::fromLocal8Bit(argv[2]), song) || !write(QString::fromLocal8Bit(argv[3]), BSON::encode(project))) {
        std::fprintf(stderr, "could not write the song\n");
        return 1;
    }
    std::printf("FM channel %d\n", fm + 1);
    return 0;
}
