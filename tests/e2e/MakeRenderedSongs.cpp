// Writes the media player's end-to-end songs into a folder, as the program renders them: one VGM file
// per key given, each a one-second sine note on an FM channel with its title in the GD3 tag.
#include "device/support/SoundCheck.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "settings/VellophoneStudio.h"
#include "vgm/VGMStream.h"

#include <QDir>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <folder> <key>...\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "could not make %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        const int key = std::atoi(argv[i]);
        Project project;
        makeSineFMChannel(project, 0);
        project.setTempo(120);
        project.getPattern(0)->getTrack(0)->addItem(0.0f, Note(key, 2.0f, 100));
        project.playlist().addItem(0.0f, 0);
        project.setPlayMode(Project::SONG);
        project.info().setTitle(QStringLiteral("Key %1").arg(key));
        project.info().setAuthor(QStringLiteral("End to end"));
        VGMStream compiler(Vellophone_Studio::GenesisPreset);
        const QByteArray song = compiler.compile(project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        QSaveFile file(folder.filePath(QStringLiteral("%1-key%2.vgm").arg(i - 1).arg(key)));
        if (!file.open(QIODevice::WriteOnly) || file.write(song) < 0 || !file.commit()) {
            std::fprintf(stderr, "could not write into %s\n", argv[1]);
            return 1;
        }
    }
    return 0;
}
