// The project's PCM ROM is the one file a project names that goes into what it renders: only a real sample
// ROM may, so a downloaded project cannot carry some other file of the user's into a published song.
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "vgm/VGMFile.h"
#include "vgm/VGMStream.h"
#include "vgm/VGMWriter.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vgmtest;

namespace {

const QByteArray kMarker = "MARKER-7f3a9c2e-do-not-publish-this-key";

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A song of one PCM note on key 36 (sample 0), saved as dir/song.vlp so that a bare ROM name resolves
// against that folder.
SongBuilder pcmSong(const QTemporaryDir& dir, const QString& romName)
{
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.note(0, pcm, 0.0f, 36, 2.0f);
    song.place(0, 0.0f);
    song.project.setPath(dir.filePath("song.vlp"));
    song.project.setPCMFile(romName);
    return song;
}

// Any four bytes of the marker in a row: a sample taken from the file would hold them.
bool holdsPartOf(const QByteArray& file, const QByteArray& marker)
{
    for (int i = 0; i + 4 <= marker.size(); ++i) {
        if (file.contains(marker.mid(i, 4)))
            return true;
    }
    return false;
}

const struct {
    const char* name;
    Vellophone_Studio::Profile profile;
} kProfiles[] = {
    {"Apex (the whole ROM)", Vellophone_Studio::VellophoneApexPreset},
    {"Lumen (mixed samples)", Vellophone_Studio::VellophoneLumenPreset},
    {"Lumen Direct (inline)", Vellophone_Studio::VellophoneLumenDirectPreset},
    {"Genesis", Vellophone_Studio::GenesisPreset},
};

} // namespace

TEST(PcmRomFile, AFileThatIsNoSampleRomAddsNoByteOfItAndTheStatusSaysSo)
{
    QTemporaryDir dir;
    QByteArray keyFile = "-----BEGIN OPENSSH PRIVATE KEY-----\n";
    for (int i = 0; i < 40; ++i)
        keyFile += kMarker + "\n";
    writeFile(dir.filePath("id_key"), keyFile);
    // Begins like a ROM of no samples, but an empty ROM is its count alone.
    writeFile(dir.filePath("zeros-first.bin"), QByteArray(2, '\0') + kMarker);
    // One entry whose sample would start inside its own header.
    writeFile(dir.filePath("overlapping.rom"), QByteArray("\x01\x00\x02\x00\x00\x00s\0", 8) + kMarker);

    struct Case {
        const char* what;
        QString romName;
        QString status;
    };
    const Case cases[] = {
        {"a key file, by bare name", "id_key", "id_key is not a PCM sample ROM: no PCM data included."},
        {"a key file, by absolute path", dir.filePath("id_key"), "id_key is not a PCM sample ROM: no PCM data included."},
        {"count 0 with bytes after it", "zeros-first.bin", "zeros-first.bin is not a PCM sample ROM: no PCM data included."},
        {"a sample inside the header", "overlapping.rom", "overlapping.rom is not a PCM sample ROM: no PCM data included."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& target : kProfiles) {
            SCOPED_TRACE(target.name);
            SongBuilder song = pcmSong(dir, c.romName);
            VGMStream stream(target.profile);
            const QByteArray file = stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
            ASSERT_FALSE(file.isEmpty());
            EXPECT_FALSE(holdsPartOf(file, kMarker));
            EXPECT_EQ(stream.pcmStatus(), c.status);
        }
    }
}

TEST(PcmRomFile, WhatIsNoFileIsNotReadAndTheStatusSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe.rom")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.rom"));
    struct Case {
        QString romName;
        QString status;
    };
    const Case cases[] = {
        {"pipe.rom", "PCM ROM pipe.rom is not a regular file: no PCM data included."},
        {"folder.rom", "PCM ROM folder.rom is not a regular file: no PCM data included."},
        {"/dev/zero", "PCM ROM zero is not a regular file: no PCM data included."},
        {"missing.rom", "PCM ROM missing.rom not found: no PCM data included."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.romName.toStdString());
        SongBuilder song = pcmSong(dir, c.romName);
        VGMStream stream(Vellophone_Studio::VellophoneApexPreset);
        EXPECT_FALSE(stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr).isEmpty());
        EXPECT_EQ(stream.pcmStatus(), c.status);
    }
}

TEST(PcmRomFile, ARealRomIsIncludedAndNamed)
{
    QTemporaryDir dir;
    writeRom(dir.filePath("drums.rom"), {ramp(300, 1)});
    for (const auto& target : kProfiles) {
        SCOPED_TRACE(target.name);
        SongBuilder song = pcmSong(dir, "drums.rom");
        VGMStream stream(target.profile);
        const QByteArray file = stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        // Inline targets interleave the levels with waits; the others carry them in a data block.
        if (target.profile.pcmStrategy() != Vellophone_Studio::PCMStrategy::Inline) {
            EXPECT_TRUE(file.contains(ramp(32, 1))) << "the sample's bytes are in the stream";
        }
        EXPECT_EQ(stream.pcmStatus(), "PCM ROM drums.rom included.");
    }

    // A project without PCM channels reports nothing about its ROM.
    SongBuilder plain;
    plain.note(0, plain.channel(Channel::TONE), 0.0f, 57, 1.0f);
    plain.place(0, 0.0f);
    plain.project.setPCMFile(dir.filePath("drums.rom"));
    VGMStream stream(Vellophone_Studio::VellophoneApexPreset);
    stream.compile(plain.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    EXPECT_EQ(stream.pcmStatus(), "");
}

// The Apex carries the whole ROM file as the data block, byte for byte, in every compile a stream makes.
TEST(PcmRomFile, TheWholeRomIsTheDataBlockOfEveryCompile)
{
    QTemporaryDir dir;
    const QString rom = writeRom(dir.filePath("drums.rom"), {ramp(300, 1), ramp(70, 9)});
    QFile file(rom);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    SongBuilder song = pcmSong(dir, "drums.rom");
    VGMStream stream(Vellophone_Studio::VellophoneApexPreset);
    for (int compile = 0; compile < 2; ++compile) {
        const QByteArray vgm = stream.compile(song.project, true, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
        EXPECT_EQ(VGMFile::leadingDataBlock(vgm).mid(VGMWriter::kDataBlockHeaderSize), bytes) << compile;
        EXPECT_EQ(stream.pcmStatus(), "PCM ROM drums.rom included.");
    }
}
