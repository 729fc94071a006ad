// What a new user hears: every template, and every new channel, sounds when a note is drawn on it, before
// any instrument is chosen. PCM channels need a ROM and a key mapping first, and are left out.
#include "model/BSON.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"
#include "resources/VelloResources.h"
#include "vgm/VGMStream.h"
#include "vgm/support/Render.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace vgmtest;

namespace {

constexpr int kFrames = 22050; // the note's whole beat at 120 bpm

// One beat of key 60 on every channel but PCM in the front pattern.
void addNotes(Project& project)
{
    for (int c = 0; c < project.channelCount(); ++c) {
        if (project.getChannel(c).type() != Channel::PCM)
            project.getPattern(0)->getTrack(c)->addItem(0.0f, Note(60, 1.0f, 100));
    }
}

// RMS of the front pattern with only channel c enabled.
double soloRms(Project& project, int c)
{
    for (int other = 0; other < project.channelCount(); ++other)
        project.getChannel(other).setEnabled(other == c);
    const auto profile = project.usesOPL() ? Vellophone_Studio::MSX2Preset : Vellophone_Studio::GenesisPreset;
    VGMStream stream(profile);
    const QByteArray file = stream.compile(project, *project.getPattern(0), false, nullptr, -1.0f, -1.0f, 0.0f, nullptr);
    return rms(render(file, kFrames), 0, kFrames);
}

// Well above the engine's silence (0) and far below any note at full velocity.
constexpr double kAudible = 100.0;

} // namespace

TEST(TemplateSound, EveryChannelOfEveryTemplateSoundsWithItsOwnSettings)
{
    VelloResources::init();
    const char* templates[] = {"opn-psg.vlp", "opn-fm.vlp",     "opn-full.vlp",      "opl-ssg.vlp",
                               "opl-fm.vlp",  "opl-fm-ssg.vlp", "opl-fm-rhythm.vlp", "opl-full.vlp"};
    for (const char* name : templates) {
        SCOPED_TRACE(name);
        Project project = BSON::decode(QStringLiteral(":/templates/") + QLatin1String(name));
        ASSERT_GT(project.channelCount(), 0);
        addNotes(project);
        std::printf("%s:", name);
        for (int c = 0; c < project.channelCount(); ++c) {
            const Channel& channel = project.getChannel(c);
            if (channel.type() == Channel::PCM)
                continue;
            SCOPED_TRACE(channel.name().toStdString());
            const double level = soloRms(project, c);
            std::printf(" %s %.0f;", qPrintable(channel.name()), level);
            EXPECT_GT(level, kAudible);
        }
        std::printf("\n");
    }
}

TEST(TemplateSound, ANewChannelOfEachTypeSounds)
{
    for (Channel::Type type : {Channel::TONE, Channel::NOISE, Channel::FM, Channel::SSG, Channel::MELODY,
                               Channel::RHYTHM}) {
        SCOPED_TRACE(qPrintable(Channel::channelTypeToString(type)));
        Project project;
        project.addChannel();
        project.getChannel(0).setType(type);
        addNotes(project);
        EXPECT_GT(soloRms(project, 0), kAudible);
    }
}
