/*
 * Opens the project templates in the resources and compares them with a table of what they should
 * hold. Small functions list the channels of one sound group, templates() joins them in channel
 * order, and expectTemplate checks a decoded project against one table row, going through
 * expectChannel for each channel. The tests read the templates straight from the resources,
 * through a temporary file and after being written again, and look at the raw bytes as well. A
 * change to a template has to be matched in the table, since names, order and counts are compared
 * exactly.
 */
#include "model/BSON.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/Pattern.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "resources/VelloResources.h"

#include "model/support/ProjectCompare.h"

#include <QFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What a channel of a template is: its name, type and, for SSG and rhythm channels, the one thing
// that sets it apart.
struct Expected {
    QString name;
    Channel::Type type;
    int detail = -1; // SSG: 1 noise on, 0 tone on; rhythm: the instrument
};

std::vector<Expected> psg()
{
    return {{"Tone 1", Channel::TONE}, {"Tone 2", Channel::TONE}, {"Tone 3", Channel::TONE}, {"Noise", Channel::NOISE}};
}

std::vector<Expected> opnFM()
{
    // The second name has no space, so it is written out and the loop for the rest begins at 3;
    // names must match to the letter.
    std::vector<Expected> channels = {{"FM 1", Channel::FM}, {"FM2", Channel::FM}};
    for (int i = 3; i <= 6; ++i) {
        channels.push_back({QString("FM %1").arg(i), Channel::FM});
    }
    channels.push_back({"PCM", Channel::PCM});
    return channels;
}

std::vector<Expected> ssg()
{
    return {{"Tone 1", Channel::SSG, 0}, {"Tone 2", Channel::SSG, 0}, {"Tone 3", Channel::SSG, 0},
            {"Noise", Channel::SSG, 1}};
}

std::vector<Expected> melody()
{
    std::vector<Expected> channels;
    for (int i = 1; i <= 9; ++i) {
        channels.push_back({QString("FM %1").arg(i), Channel::MELODY});
    }
    return channels;
}

std::vector<Expected> rhythm()
{
    return {{"Bass Drum", Channel::RHYTHM, RhythmChannelSettings::BassDrum},
            {"High Hat", Channel::RHYTHM, RhythmChannelSettings::HighHat},
            {"Snare", Channel::RHYTHM, RhythmChannelSettings::SnareDrum},
            {"Cymbal", Channel::RHYTHM, RhythmChannelSettings::TopCymbal},
            {"Tom-tom", Channel::RHYTHM, RhythmChannelSettings::TomTom}};
}

// Joins two groups, the right one behind the left, which sets the channel numbers: melody() +
// rhythm() puts the nine melody channels at 0 to 8 and the five rhythm channels at 9 to 13. The
// left list is taken by value, so the caller's stays as it was.
std::vector<Expected> operator+(std::vector<Expected> a, const std::vector<Expected>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct Template {
    const char* resource;
    std::vector<Expected> channels;
    int patterns;
};

// One row per template: resource, channels in order, number of patterns. The last row comes to 9 +
// 5 + 4 = 18 channels.
std::vector<Template> templates()
{
    return {
        {":/templates/empty.vlp", {}, 33},
        {":/templates/opn-psg.vlp", psg(), 33},
        {":/templates/opn-fm.vlp", opnFM(), 33},
        {":/templates/opn-full.vlp", opnFM() + psg(), 33},
        {":/templates/opl-ssg.vlp", ssg(), 33},
        {":/templates/opl-fm.vlp", melody(), 33},
        {":/templates/opl-fm-ssg.vlp", melody() + ssg(), 33},
        {":/templates/opl-fm-rhythm.vlp", melody() + rhythm(), 33},
        {":/templates/opl-full.vlp", melody() + rhythm() + ssg(), 38},
    };
}

QByteArray resource(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Builds the settings a new channel of the wanted type would have, applies the one detail, and
// compares the result with the channel's settings as a whole. So a field that no line here names
// is still checked against its default.
void expectChannel(const Channel& channel, const Expected& want)
{
    EXPECT_EQ(channel.name(), want.name);
    EXPECT_EQ(channel.type(), want.type);
    EXPECT_TRUE(channel.enabled());
    const ChannelSettings& settings = *channel.settings();
    EXPECT_EQ(settings.volume(), 100);
    EXPECT_EQ(settings.pitchRange(), 2);
    EXPECT_EQ(settings.octaveOffset(), 0);
    // Apart from what sets it apart, each channel holds its class's defaults.
    std::unique_ptr<ChannelSettings> defaults(Channel::newSettings(want.type));
    if (want.type == Channel::SSG) {
        auto* ssg = dynamic_cast<SSGChannelSettings*>(defaults.get());
        // Detail 1 gives noise on and tone off, detail 0 the reverse; both are set, so the class's
        // default for either does not matter.
        ssg->setNoise(want.detail == 1);
        ssg->setTone(want.detail == 0);
    } else if (want.type == Channel::RHYTHM) {
        dynamic_cast<RhythmChannelSettings*>(defaults.get())->setInstrument(RhythmChannelSettings::Instrument(want.detail));
    }
    file_test::expectSameSettings(defaults.get(), &settings);
}

void expectTemplate(const Project& project, const Template& want)
{
    ASSERT_EQ(project.channelCount(), int(want.channels.size()));
    for (int i = 0; i < project.channelCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "channel " << i);
        expectChannel(project.getChannel(i), want.channels[size_t(i)]);
    }
    ASSERT_EQ(project.patterns().size(), want.patterns);
    for (const Pattern* pattern : project.patterns()) {
        EXPECT_TRUE(pattern->name().isEmpty());
        EXPECT_TRUE(pattern->tracks().isEmpty());
    }
    EXPECT_EQ(project.frontPattern(), 0);
    EXPECT_EQ(project.playlist().loopOffset(), -1.0f);
    EXPECT_TRUE(project.playlist().items().isEmpty());
    EXPECT_TRUE(project.playlist().lfoChanges().isEmpty());
    EXPECT_TRUE(project.playlist().userToneChanges().isEmpty());
    EXPECT_EQ(project.tempo(), 120);
    EXPECT_EQ(project.beatsPerBar(), 4);
    EXPECT_EQ(project.playMode(), Project::PATTERN);
    EXPECT_EQ(project.lfoMode(), 0);
    EXPECT_EQ(project.ssgNoiseFrequency(), 0);
    EXPECT_EQ(project.ssgEnvelopeFrequency(), 0);
    EXPECT_TRUE(project.ssgEnvelopeShape() == SSGEnvelopeSettings());
    EXPECT_TRUE(project.userTone() == OPLSettings());
    EXPECT_TRUE(project.storedPCMFile().isEmpty());
    EXPECT_FALSE(project.showInfoOnOpen());
    EXPECT_TRUE(project.info().title().isEmpty());
    EXPECT_TRUE(project.info().game().isEmpty());
    EXPECT_TRUE(project.info().author().isEmpty());
    EXPECT_TRUE(project.info().notes().isEmpty());
    EXPECT_EQ(project.info().releaseDate(), QDate(2025, 4, 20));
    // Holds for a decode from a temporary file too: reading sets no path.
    EXPECT_TRUE(project.path().isEmpty());
}

class Templates : public ::testing::Test
{
protected:
    void SetUp() override { VelloResources::init(); }
};

} // namespace

TEST_F(Templates, EachOpensWithItsChannelsFromTheResources)
{
    for (const Template& want : templates()) {
        SCOPED_TRACE(want.resource);
        expectTemplate(BSON::decode(want.resource), want);
    }
}

// The way the main window opens one: a copy in a temporary file of its own.
TEST_F(Templates, EachOpensThroughATemporaryFileWithoutAPath)
{
    for (const Template& want : templates()) {
        SCOPED_TRACE(want.resource);
        QTemporaryFile copy;
        ASSERT_TRUE(copy.open());
        copy.write(resource(want.resource));
        // Closing writes out the buffered bytes before decode opens the file by name; the file
        // itself stays until copy is destroyed at the end of the round.
        copy.close();
        expectTemplate(BSON::decode(copy.fileName()), want);
    }
}

TEST_F(Templates, FilesHoldAWholeWriterBufferOfTheEarlierForm)
{
    const QByteArray empty = resource(":/templates/empty.vlp");
    EXPECT_EQ(empty.size(), 2048);
    // 1505 of the 2048 bytes are the document, 543 are spare.
    EXPECT_EQ(qFromLittleEndian<qint32>(empty.constData()), 1505);
    for (const Template& want : templates()) {
        SCOPED_TRACE(want.resource);
        const QByteArray bytes = resource(want.resource);
        const qint32 length = qFromLittleEndian<qint32>(bytes.constData());
        EXPECT_LT(length, bytes.size()) << "spare bytes after the document";
        // A power of two has a single bit set, so clearing the lowest one leaves zero: 2048 & 2047
        // = 0.
        EXPECT_EQ(bytes.size() & (bytes.size() - 1), 0) << "a power of two";
        if (!want.channels.empty()) {
            EXPECT_TRUE(bytes.contains("_type")) << "settings of the earlier form";
        }
    }
}

TEST_F(Templates, PresentFormWithTheSameContentReadsTheSame)
{
    for (const Template& want : templates()) {
        SCOPED_TRACE(want.resource);
        const Project earlier = BSON::decode(want.resource);
        // Encoding writes the present form, so the two projects come from different documents with
        // the same content.
        const Project present = BSON::decodeData(BSON::encode(earlier));
        file_test::expectSameProject(earlier, present);
    }
}

TEST_F(Templates, RhythmAndSsgDetails)
{
    const Project rhythm = BSON::decode(":/templates/opl-fm-rhythm.vlp");
    ASSERT_EQ(rhythm.channelCount(), 14);
    // Nine melody channels take 0 to 8 and the bass drum 9, so the high hat is 10.
    const Channel& hat = rhythm.getChannel(10);
    EXPECT_EQ(hat.name(), "High Hat");
    // A cast to a reference throws on settings of another class, which fails the test.
    EXPECT_EQ(dynamic_cast<const RhythmChannelSettings&>(*hat.settings()).instrument(), RhythmChannelSettings::HighHat);

    const Project ssg = BSON::decode(":/templates/opl-ssg.vlp");
    // Counts the channels with noise on; a sum of 1 together with the check of channel 3 rules out
    // noise on the tone channels.
    int noisy = 0;
    for (const Channel& channel : ssg.channels()) {
        noisy += dynamic_cast<const SSGChannelSettings&>(*channel.settings()).noise();
    }
    EXPECT_EQ(noisy, 1);
    EXPECT_TRUE(dynamic_cast<const SSGChannelSettings&>(*ssg.getChannel(3).settings()).noise());
}
