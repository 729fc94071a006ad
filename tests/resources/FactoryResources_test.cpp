/*
 * Checks the drum ROM, drum layout and FM banks built into the program's resources against fixed
 * numbers, through the model's own readers. The fixture registers the resources before each test
 * and offers a scratch folder, where a resource is copied when a test needs a real file, above all
 * to save over it. ROM and layout belong together: percussion key 35 is sample 0 and key 82 is
 * sample 47.
 */
#include "model/BSON.h"
#include "model/OPM.h"
#include "model/PCMChannelSettings.h"
#include "model/ROM.h"
#include "resources/VelloResources.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Factory : public ::testing::Test
{
protected:
    void SetUp() override { VelloResources::init(); }

    // A resource copied to a file of its own, as the songmaker does with the drum layout.
    QString copyOut(const QString& resource)
    {
        const QString path = dir.filePath(QFileInfo(resource).fileName());
        // QFile::copy refuses to overwrite, so an earlier copy of that name has to go first.
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(resource, path));
        return path;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(Factory, DrumRomHoldsOneSamplePerPercussionKey)
{
    const ROM rom(":/factory/drums.rom");
    // Keys 35 to 82 make 82 - 35 + 1 = 48 samples.
    ASSERT_EQ(rom.count(), 48);
    EXPECT_EQ(rom.fileSize(), 887124u);
    EXPECT_EQ(rom.header().size(), 775);
    // The first sample starts right behind the header of 775 bytes.
    EXPECT_EQ(rom.offsets().first(), 775u);
    EXPECT_EQ(rom.names().first(), "35_BD1");
    EXPECT_EQ(rom.names().last(), "82_Shaker");
    EXPECT_EQ(rom.offsets().last(), 880332u);
    // The last sample ends the file: 880332 + 6792 = 887124.
    EXPECT_EQ(rom.size(47), 6792);
    for (int i = 0; i < rom.count(); ++i) {
        SCOPED_TRACE(rom.names()[i].toStdString());
        EXPECT_TRUE(rom.names()[i].startsWith(QString::number(35 + i) + "_"));
        // Samples follow each other without gaps, none wrapped by the 16-bit size.
        const uint32_t end = i + 1 < rom.count() ? rom.offsets()[i + 1] : rom.fileSize();
        EXPECT_EQ(rom.offsets()[i] + rom.size(i), end);
        EXPECT_GT(rom.size(i), 1000);
    }
}

TEST_F(Factory, DrumRomCopiedOutCanBeTrimmedAndSaved)
{
    ROM rom(copyOut(":/factory/drums.rom"));
    // Taken before the removal, which moves the last sample from index 47 to 46.
    const uint16_t shakerSize = rom.size(47);
    rom.remove(0);
    ASSERT_TRUE(rom.save(rom.path()));
    // Read anew from disk, so that the saved file is tested and not the object in memory.
    const ROM trimmed(rom.path());
    EXPECT_EQ(trimmed.count(), 47);
    EXPECT_EQ(trimmed.names().first(), "36_BD2");
    EXPECT_EQ(trimmed.size(46), shakerSize);
    EXPECT_EQ(trimmed.fileSize(), rom.fileSize());
}

TEST_F(Factory, DrumLayoutMapsEachKeyToItsSample)
{
    const QString path = copyOut(":/factory/drums.lay");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.size(), 512);
    // A BSON document starts with its own length as a little-endian int32: 473 of the 512 bytes,
    // which leaves 39 spare.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData()), 473);

    std::unique_ptr<PCMChannelSettings> layout(BSON::decodePCMLayout(path));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->volume(), 100);
    EXPECT_EQ(layout->pitchRange(), 2);
    EXPECT_EQ(layout->octaveOffset(), 0);
    const QMap<int, int>& mappings = layout->keySampleMappings();
    ASSERT_EQ(mappings.size(), 48);
    EXPECT_EQ(mappings.firstKey(), 35);
    EXPECT_EQ(mappings.lastKey(), 82);
    for (auto entry = mappings.cbegin(); entry != mappings.cend(); ++entry) {
        EXPECT_EQ(entry.value(), entry.key() - 35);
    }
    // The layout is the document this version writes, followed by spare bytes.
    EXPECT_EQ(BSON::encodeSettings(layout.get()), bytes.left(473));
}

TEST_F(Factory, FmBanksHoldEightPatchesWithTheSongmakersSounds)
{
    const auto keyboards = OPM::parseOPM(":/factory/dx100_1_1.opm");
    const auto winds = OPM::parseOPM(":/factory/dx100_3_2.opm");
    EXPECT_EQ(keyboards.size(), 8u);
    EXPECT_EQ(winds.size(), 8u);

    // Without this stop, at() would throw on a missing name.
    ASSERT_EQ(keyboards.count("IvoryEbony"), 1u);
    const FMChannelSettings& ivory = keyboards.at("IvoryEbony");
    EXPECT_EQ(ivory.algorithm().feedback(), 5);
    EXPECT_EQ(ivory.algorithm().algorithm(), 2);
    const OPNEnvelopeSettings& first = ivory.operators()[0].envelopeSettings();
    EXPECT_EQ(first.ar(), 24);
    EXPECT_EQ(first.d1r(), 1);
    EXPECT_EQ(first.d2r(), 1);
    EXPECT_EQ(first.rr(), 3);
    EXPECT_EQ(first.t2l(), 15);
    EXPECT_EQ(first.t1l(), 41);
    EXPECT_EQ(ivory.operators()[0].mul(), 1);
    EXPECT_TRUE(ivory.operators()[3].am());

    ASSERT_EQ(winds.count("Pan Floot"), 1u);
    const FMChannelSettings& flute = winds.at("Pan Floot");
    EXPECT_EQ(flute.algorithm().feedback(), 6);
    EXPECT_EQ(flute.lfo().ams(), 3);
    EXPECT_EQ(flute.lfo().fms(), 5);
    EXPECT_EQ(flute.operators()[3].envelopeSettings().d1r(), 31);

    // Every patch is a sound of its own.
    for (const auto* bank : {&keyboards, &winds}) {
        for (auto a = bank->begin(); a != bank->end(); ++a) {
            // Starting behind a compares each pair once and no patch with itself; 8 patches give
            // 28 pairs.
            for (auto b = std::next(a); b != bank->end(); ++b) {
                EXPECT_FALSE(a->second == b->second) << a->first << " and " << b->first;
            }
        }
    }
}

TEST_F(Factory, PanFlootIsPatchFiveOfItsBank)
{
    QFile file(":/factory/dx100_3_2.opm");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The line breaks on both sides tie the match to a whole line, so a longer name or other text
    // before the number does not pass.
    EXPECT_TRUE(file.readAll().contains("\n@:5 Pan Floot\n"));
}
