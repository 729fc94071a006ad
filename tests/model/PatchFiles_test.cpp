/*
 * Tests single patches stored as files of their own: FM patches, OPL user tones and PCM layouts.
 * BSON::encodeSettings turns a value into bytes, the inherited write helper puts them in a scratch
 * file, and the decoder for that kind returns a new object or throws a text. Every decoder is also
 * given documents of the other kinds, files it cannot read and, for the two channel kinds, damaged
 * levels. The decoded objects belong to the caller, so they are held in a unique_ptr or deleted on
 * the spot.
 */
#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "model/FMChannelSettings.h"
#include "model/OPLSettings.h"
#include "model/PCMChannelSettings.h"

#include "model/support/ProjectCompare.h"
#include "model/support/ScratchFiles.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using PatchFile = ScratchFilesTest;

// The first key of a document file.
QString firstKey(const QByteArray& bytes)
{
    // bson_init_static only borrows the bytes, so there is nothing to destroy, but the array must
    // outlive the iterator. The key is converted to a QString before returning for the same
    // reason. Bytes that are no document, or one without keys, give an empty string.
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
    // One value off its default, so the comparison does not rest on defaults alone.
    patch.operators()[3].setAm(true);
    const QByteArray bytes = BSON::encodeSettings(&patch);
    EXPECT_EQ(bytes, file_test::settingsBytes(patch));
    // The first key is one of the settings themselves, so the file has no outer document wrapped
    // around them.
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
    // setTl also changes both operator envelopes, so this one call puts three values to the test.
    tone.setTl(40);
    tone.setFb(7);
    // Type 0 is the one value not written as "Sustained", so it shows that the type really
    // survives the file.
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

// Each reader takes only a document of its own kind: a project, another kind of patch or some other
// document is refused, not read as the defaults it happens to share keys with.
TEST_F(PatchFile, ADocumentOfAnotherKindIsRefused)
{
    Project project;
    project.addChannel();
    project.getChannel(0).setType(Channel::FM);
    FMChannelSettings fm;
    OPLSettings tone;
    PCMChannelSettings layout;
    // Built by hand because no settings class writes it: the type text is right for an FM patch,
    // but "operators" is a number where an array belongs. A decoder that looked only at the type
    // would accept it.
    bson_t other;
    bson_init(&other);
    bson_append_utf8(&other, "type", -1, "FM", -1);
    bson_append_int32(&other, "operators", -1, 4);
    // The bytes have to be taken before bson_destroy releases the document's memory.
    const QByteArray wrongTypes = BSONFrame::bytes(&other);
    bson_destroy(&other);

    struct Case {
        const char* what;
        QByteArray bytes;
        bool opn, opl, lay; // which reader takes it
    };
    // No row has more than one true, so no document is taken by two readers. The empty document
    // needs its size of 5 spelt out, as its bytes contain zeros that would otherwise end the array
    // early.
    const Case cases[] = {
        {"project", BSON::encode(project), false, false, false},
        {"fm patch", BSON::encodeSettings(&fm), true, false, false},
        {"user tone", BSON::encodeSettings(&tone), false, true, false},
        {"layout", BSON::encodeSettings(&layout), false, false, true},
        {"empty document", QByteArray("\x05\0\0\0\0", 5), false, false, false},
        {"fm type without operators", wrongTypes, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write("other.bin", c.bytes);
        // A refusal names the kind the reader wanted.
        auto reads = [](auto decode, const char* refusal) {
            // Turns the outcome into a bool that can be compared with the table: true if an object
            // came back, which is deleted at once, and false if the decoder threw. An exception of
            // another type is not caught here and fails the test.
            try {
                delete decode();
                return true;
            } catch (const char* error) {
                EXPECT_STREQ(error, refusal);
                return false;
            }
        };
        EXPECT_EQ(reads([&] { return BSON::decodeOPNPatch(path); },
                        "error decoding file: the document is not an FM patch."),
                  c.opn);
        EXPECT_EQ(reads([&] { return BSON::decodeOPLPatch(path); },
                        "error decoding file: the document is not an OPL patch."),
                  c.opl);
        EXPECT_EQ(reads([&] { return BSON::decodePCMLayout(path); },
                        "error decoding file: the document is not a PCM layout."),
                  c.lay);
    }
}

TEST_F(PatchFile, UnreadableFilesThrowTheDecodeError)
{
    // A missing file, a file of zero bytes and a directory must all end in the same type of
    // exception.
    const QString cases[] = {dir.filePath("missing.opn"), write("empty.opn", QByteArray()), dir.path()};
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        // The delete runs only if nothing is thrown, so a decoder that wrongly succeeds does not
        // leak its object.
        EXPECT_THROW(delete BSON::decodeOPNPatch(path), const char*);
        EXPECT_THROW(delete BSON::decodeOPLPatch(path), const char*);
        EXPECT_THROW(delete BSON::decodePCMLayout(path), const char*);
    }
    try {
        delete BSON::decodePCMLayout(dir.filePath("missing.lay"));
    } catch (const char* error) {
        EXPECT_STREQ(error, "error decoding file: the file does not exist.");
    }
}

// A patch file is checked like a project's channel: the compiler multiplies the volume by the velocity,
// so a damaged level must not reach it whatever kind of file brought it.
TEST_F(PatchFile, DamagedChannelLevelsAreCheckedInEveryKindOfPatch)
{
    FMChannelSettings fm;
    // 1 << 30 is 1073741824; multiplied by a velocity of just 2 it no longer fits a signed 32-bit
    // int. It must come back as 100, and the octave offset of -5000 as -10.
    fm.setVolume(1 << 30);
    fm.setOctaveOffset(-5000);
    std::unique_ptr<FMChannelSettings> readFm(BSON::decodeOPNPatch(write("loud.opn", BSON::encodeSettings(&fm))));
    EXPECT_EQ(readFm->volume(), 100);
    EXPECT_EQ(readFm->octaveOffset(), -10);

    // The same damage through the layout reader, since each kind of file has a decoder of its own.
    PCMChannelSettings pcm;
    pcm.setVolume(1 << 30);
    pcm.setOctaveOffset(-5000);
    std::unique_ptr<PCMChannelSettings> readPcm(BSON::decodePCMLayout(write("loud.lay", BSON::encodeSettings(&pcm))));
    EXPECT_EQ(readPcm->volume(), 100);
    EXPECT_EQ(readPcm->octaveOffset(), -10);
}
