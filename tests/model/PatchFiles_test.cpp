#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/PCMChannelSettings.h"

#include "model/support/ProjectCompare.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

class PatchFile : public ::testing::Test
{
protected:
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
};

// The first key of a document file.
QString firstKey(const QByteArray& bytes)
{
    bson_t document;
    bson_iter_t it;
    if (!bson_init_static(&document, reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()))
        || !bson_iter_init(&it, &document) || !bson_iter_next(&it)) {
        return QString();
    }
    return QString::fromUtf8(bson_iter_key(&it));
}

} // namespace

TEST_F(PatchFile, FileIsExactlyTheValuesOwnDocument)
{
    FMChannelSettings patch;
    patch.operators()[3].setAm(true);
    const QByteArray bytes = BSON::encodeSettings(&patch);
    EXPECT_EQ(bytes, file_test::settingsBytes(patch));
    EXPECT_EQ(firstKey(bytes), "volume");

    const OPLSettings tone;
    EXPECT_EQ(firstKey(BSON::encodeSettings(&tone)), "operators") << "a user tone has no channel keys";
}

TEST_F(PatchFile, DefaultOpnPatchReadsBackAsTheDefault)
{
    const FMChannelSettings defaults;
    std::unique_ptr<FMChannelSettings> read(BSON::decodeOPNPatch(write("p.opn", BSON::encodeSettings(&defaults))));
    ASSERT_TRUE(read);
    file_test::expectSameSettings(&defaults, read.get());
    EXPECT_EQ(read->volume(), 100);
    EXPECT_EQ(read->pitchRange(), 2);
    EXPECT_EQ(read->octaveOffset(), 0);
}

TEST_F(PatchFile, EachKindRoundTripsItsValues)
{
    FMChannelSettings patch;
    patch.setVolume(55);
    patch.setOctaveOffset(-2);
    patch.algorithm().setAlgorithm(3);
    patch.operators()[1].envelopeSettings().setD2r(17);
    std::unique_ptr<FMChannelSettings> fm(BSON::decodeOPNPatch(write("a.opn", BSON::encodeSettings(&patch))));
    file_test::expectSameSettings(&patch, fm.get());

    OPLSettings tone;
    tone.setTl(40);
    tone.setFb(7);
    tone.operators()[1].envelopeSettings().setType(OPLEnvelopeSettings::EGType(0));
    std::unique_ptr<OPLSettings> opl(BSON::decodeOPLPatch(write("a.opl", BSON::encodeSettings(&tone))));
    EXPECT_TRUE(*opl == tone);

    PCMChannelSettings layout;
    layout.setSample(36, 0);
    layout.setSample(-1, 4);
    layout.setVolume(77);
    std::unique_ptr<PCMChannelSettings> pcm(BSON::decodePCMLayout(write("a.lay", BSON::encodeSettings(&layout))));
    file_test::expectSameSettings(&layout, pcm.get());
}

TEST_F(PatchFile, AFileOfAnotherKindReadsOnlyTheKeysItShares)
{
    OPLSettings tone;
    tone.operators()[0].envelopeSettings().setAr(9);
    tone.operators()[1].envelopeSettings().setRr(4);
    tone.operators()[1].envelopeSettings().setDr(12);
    std::unique_ptr<FMChannelSettings> fm(BSON::decodeOPNPatch(write("tone.opl", BSON::encodeSettings(&tone))));
    ASSERT_TRUE(fm);
    // The user tone's operators are read as FM operators: only "envelope" with "ar" and "rr" match.
    FMChannelSettings expected;
    expected.operators()[0].envelopeSettings().setAr(9);
    expected.operators()[0].envelopeSettings().setRr(15);
    expected.operators()[1].envelopeSettings().setAr(0);
    expected.operators()[1].envelopeSettings().setRr(4);
    file_test::expectSameSettings(&expected, fm.get());
}

TEST_F(PatchFile, UnreadableFilesThrowTheDecodeError)
{
    const QString cases[] = {dir.filePath("missing.opn"), write("empty.opn", QByteArray()), dir.path()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_THROW(delete BSON::decodeOPNPatch(path), const char*);
        EXPECT_THROW(delete BSON::decodeOPLPatch(path), const char*);
        EXPECT_THROW(delete BSON::decodePCMLayout(path), const char*);
    }
    try {
        delete BSON::decodePCMLayout(dir.filePath("missing.lay"));
    } catch (const char* error) {
        EXPECT_STREQ(error, "error decoding file");
    }
}

// A patch file is checked like a project's channel: the compiler multiplies the volume by the velocity,
// so a damaged level must not reach it whatever kind of file brought it.
TEST_F(PatchFile, DamagedChannelLevelsAreCheckedInEveryKindOfPatch)
{
    FMChannelSettings fm;
    fm.setVolume(1 << 30);
    fm.setOctaveOffset(-5000);
    std::unique_ptr<FMChannelSettings> readFm(BSON::decodeOPNPatch(write("loud.opn", BSON::encodeSettings(&fm))));
    EXPECT_EQ(readFm->volume(), 100);
    EXPECT_EQ(readFm->octaveOffset(), -10);

    PCMChannelSettings pcm;
    pcm.setVolume(1 << 30);
    pcm.setOctaveOffset(-5000);
    std::unique_ptr<PCMChannelSettings> readPcm(BSON::decodePCMLayout(write("loud.lay", BSON::encodeSettings(&pcm))));
    EXPECT_EQ(readPcm->volume(), 100);
    EXPECT_EQ(readPcm->octaveOffset(), -10);
}
