#include "tools/DrumSynth.h"
#include "tools/ResourceGenerator.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

QByteArray committed(const QString& relativePath)
{
    QFile file(QDir(VELLO_RESOURCES_DIR).filePath(relativePath));
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

// Crossings of the silence level per second: low for drums and toms, high for hats and cymbals.
double crossingsPerSecond(const QByteArray& bytes)
{
    int crossings = 0;
    for (int i = 1; i < bytes.size(); ++i) {
        const bool above = uint8_t(bytes[i]) >= 128;
        const bool wasAbove = uint8_t(bytes[i - 1]) >= 128;
        crossings += above != wasAbove;
    }
    return crossings * double(DrumSynth::kSampleRate) / bytes.size();
}

} // namespace

// The files under resources/ are exactly what the generator writes: change the generator, run
// make_resources and commit its output together.
TEST(ResourceGenerator, CommittedFilesEqualTheGeneratorOutput)
{
    for (const ResourceGenerator::Resource& resource : ResourceGenerator::resources()) {
        SCOPED_TRACE(resource.path.toStdString());
        const QByteArray onDisk = committed(resource.path);
        ASSERT_FALSE(onDisk.isEmpty()) << "missing from resources/";
        EXPECT_EQ(onDisk.size(), resource.bytes.size());
        EXPECT_TRUE(onDisk == resource.bytes);
    }
}

TEST(ResourceGenerator, EveryGeneratedFileIsEmbedded)
{
    std::set<QString> listed;
    for (const char* resourceFile : {"vello.qrc", "rozevu.qrc"}) {
        const QString qrc = QString::fromUtf8(committed(resourceFile));
        const QRegularExpression entry("<file alias=\"[^\"]+\">([^<]+)</file>");
        for (auto match = entry.globalMatch(qrc); match.hasNext();) {
            listed.insert(match.next().captured(1));
        }
    }
    std::set<QString> generated;
    for (const ResourceGenerator::Resource& resource : ResourceGenerator::resources()) {
        if (!resource.path.endsWith(".qrc")) {
            generated.insert(resource.path);
        }
    }
    EXPECT_EQ(listed, generated);
}

TEST(ResourceGenerator, SameBytesOnEveryRun)
{
    const auto first = ResourceGenerator::resources();
    const auto second = ResourceGenerator::resources();
    ASSERT_EQ(first.size(), second.size());
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].bytes == second[i].bytes) << first[i].path.toStdString();
    }
}

TEST(DrumSynth, FortyEightAudibleSamplesInKeyOrder)
{
    const auto kit = DrumSynth::kit();
    ASSERT_EQ(kit.size(), 48u);
    std::set<QByteArray> distinct;
    for (size_t i = 0; i < kit.size(); ++i) {
        const DrumSynth::Sample& sample = kit[i];
        SCOPED_TRACE(sample.name.toStdString());
        EXPECT_EQ(sample.key, 35 + int(i));
        EXPECT_TRUE(sample.name.startsWith(QString::number(sample.key) + "_"));
        // A sample must fit the ROM's 16-bit size.
        EXPECT_GT(sample.bytes.size(), 0);
        EXPECT_LE(sample.bytes.size(), 65535);
        int peak = 0;
        for (char b : sample.bytes) {
            peak = std::max(peak, std::abs(int(uint8_t(b)) - 128));
        }
        EXPECT_GE(peak, 100) << "too quiet";
        // Ends in silence so that a cut-off note does not click.
        EXPECT_NEAR(int(uint8_t(sample.bytes.back())), 128, 1);
        distinct.insert(sample.bytes);
    }
    EXPECT_EQ(distinct.size(), kit.size());
}

TEST(DrumSynth, LowDrumsAreLowAndMetalIsHigh)
{
    std::map<int, double> rate;
    for (const DrumSynth::Sample& sample : DrumSynth::kit()) {
        rate[sample.key] = crossingsPerSecond(sample.bytes);
    }
    struct Band { int key; double below; double above; };
    const Band bands[] = {
        {35, 400.0, 0.0},      // bass drum
        {36, 400.0, 0.0},      // bass drum
        {41, 600.0, 0.0},      // low floor tom
        {42, 1e9, 5000.0},     // closed hi-hat
        {46, 1e9, 5000.0},     // open hi-hat
        {49, 1e9, 3000.0},     // crash
        {81, 1e9, 6000.0},     // triangle
    };
    for (const Band& band : bands) {
        SCOPED_TRACE(band.key);
        EXPECT_LT(rate[band.key], band.below);
        EXPECT_GT(rate[band.key], band.above);
    }
    // Toms rise in pitch from the floor tom to the high tom.
    EXPECT_LT(rate[41], rate[45]);
    EXPECT_LT(rate[45], rate[48]);
    EXPECT_LT(rate[48], rate[50]);
}
