// From playlist, patterns and tracks to one ordered list of stream items.
#include "model/FMChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/ToneChannelSettings.h"
#include "vgm/VGMStream.h"
#include "vgm/support/RomFile.h"
#include "vgm/support/SongBuilder.h"
#include "vgm/support/StreamHelpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace vgmtest;

namespace {

// One line per item: "<time> <kind> ...".
std::vector<std::string> describe(const QList<VGMStream::StreamItem*>& items)
{
    std::vector<std::string> lines;
    for (const VGMStream::StreamItem* item : items) {
        std::string line = QString::number(double(item->time())).toStdString() + " ";
        if (const auto* note = dynamic_cast<const VGMStream::StreamNoteItem*>(item)) {
            line += std::string(note->on() ? "on" : "off") + " v" + std::to_string(note->channel()) + " k"
                + std::to_string(note->note().key()) + " d" + QString::number(double(note->note().duration())).toStdString();
        } else if (const auto* settings = dynamic_cast<const VGMStream::StreamSettingsItem*>(item)) {
            line += "settings v" + std::to_string(settings->channel()) + " e" + std::to_string(settings->velocity());
        } else if (const auto* pitch = dynamic_cast<const VGMStream::StreamPitchItem*>(item)) {
            line += "pitch v" + std::to_string(pitch->channel());
        } else if (dynamic_cast<const VGMStream::StreamEndItem*>(item)) {
            line += "end";
        } else if (const auto* lfo = dynamic_cast<const VGMStream::StreamLFOItem*>(item)) {
            line += "lfo " + std::to_string(lfo->mode());
        } else {
            line += "song-wide";
        }
        lines.push_back(line);
    }
    return lines;
}

using Lines = std::vector<std::string>;

// Gathering and expansion as a song compile runs them, then the order of the encoder.
struct Pipeline {
    explicit Pipeline(const Project& project)
        : project(project)
    {
    }
    Lines run(float start = -1.0f, float end = -1.0f)
    {
        stream.processProject(project, items.list, start, end);
        stream.applySettingsChanges(project, items.list);
        stream.assignChannelsAndExpand(project, items.list, project.tempo());
        stream.applySettingsChanges2(project, items.list);
        VGMStream::sortItems(items.list);
        return describe(items.list);
    }
    const Project& project;
    VGMStream stream{Vellophone_Studio::MSX2Preset};
    Items items;
};

} // namespace

TEST(Gathering, RangeKeepsNotesStartingInsideAndCutsThemAtItsEnd)
{
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    for (float start : {3.0f, 5.0f, 7.0f})
        song.note(0, tone, start, 57, 2.0f);
    song.place(0, 0.0f);
    song.project.playlist().addLFOChange(4.0f, 1);
    song.project.playlist().addLFOChange(8.0f, 2);
    song.project.playlist().addLFOChange(8.5f, 3);
    Pipeline pipeline(song.project);
    EXPECT_EQ(pipeline.run(4.0f, 8.0f), (Lines{"4 lfo 1", "5 on v0 k57 d2", "7 off v0 k57 d2", "7 on v0 k57 d1",
                                               "8 lfo 2", "8 off v0 k57 d1"}));
}

TEST(Gathering, LeavesOutSilentNotesDisabledChannelsAndMissingPatterns)
{
    SongBuilder song;
    const int on = song.channel(Channel::TONE);
    const int off = song.channel(Channel::TONE);
    song.note(0, on, 0.0f, 57, 0.0f);
    song.note(0, on, 1.0f, 57, -1.0f);
    song.note(0, on, 2.0f, 57, 1.0f);
    song.note(0, off, 0.0f, 60, 1.0f);
    song.project.getChannel(off).setEnabled(false);
    song.place(0, 0.0f);
    song.place(7, 4.0f); // names a pattern the project does not have
    song.project.getPattern(0)->getTrack(9)->addItem(0.0f, Note(60, 1.0f, 100)); // a channel it does not have
    Pipeline pipeline(song.project);
    EXPECT_EQ(pipeline.run(), (Lines{"2 on v0 k57 d1", "3 off v0 k57 d1"}));
}

TEST(Gathering, EqualTimesSortInstrumentsThenNoteOffsThenNoteOnsThenTheEnd)
{
    FMChannelSettings patch;
    Items items;
    items.add(new VGMStream::StreamEndItem(1.0f));
    items.note(1.0f, Channel::FM, 1, Note(60, 1.0f, 100), &patch);
    auto* earlier = items.note(0.0f, Channel::FM, 2, Note(62, 1.0f, 100), &patch);
    items.off(earlier, 1.0f);
    items.add(new VGMStream::StreamSettingsItem(1.0f, 1, &patch, 100));
    items.note(1.0f, Channel::FM, 0, Note(64, 1.0f, 100), &patch);
    VGMStream::sortItems(items.list);
    EXPECT_EQ(describe(items.list), (Lines{"0 on v2 k62 d1", "1 settings v1 e100", "1 off v2 k62 d1",
                                           "1 on v0 k64 d1", "1 on v1 k60 d1", "1 end"}));
}

TEST(Gathering, PcmNotesEndWithTheirSample)
{
    QTemporaryDir dir;
    SongBuilder song;
    const int pcm = song.channel(Channel::PCM);
    song.project.setPCMFile(writeRom(dir.filePath("drums.rom"), {ramp(22050)}));
    song.settings<PCMChannelSettings>(pcm).setSample(36, 0);
    song.note(0, pcm, 0.0f, 36, 2.0f); // 44100 samples of a 22050-byte sample
    song.note(0, pcm, 4.0f, 37, 2.0f); // no sample: ends where it starts
    song.place(0, 0.0f);
    Pipeline pipeline(song.project);
    EXPECT_EQ(pipeline.run(), (Lines{"0 on v0 k36 d2", "1 off v0 k36 d2", "4 off v0 k37 d2", "4 on v0 k37 d2"}));
}

TEST(Gathering, PitchChangesGoToEveryVoiceTheirTrackSoundsOn)
{
    SongBuilder song;
    const int tone = song.channel(Channel::TONE);
    Track* track = song.track(0, tone);
    track->addPitchChange(0.0f, 0.5f); // before any note: takes the first note's voice
    song.note(0, tone, 1.0f, 57, 3.0f);
    song.note(0, tone, 2.0f, 60, 3.0f);
    track->addPitchChange(2.5f, 1.0f); // both notes sound: voices 0 and 1
    track->addPitchChange(4.5f, 0.0f); // only the second still sounds
    song.place(0, 0.0f);
    Pipeline pipeline(song.project);
    EXPECT_EQ(pipeline.run(), (Lines{"0 pitch v0", "1 on v0 k57 d3", "2 on v1 k60 d3", "2.5 pitch v0",
                                     "2.5 pitch v1", "4 off v0 k57 d3", "4.5 pitch v1", "5 off v1 k60 d3"}));
}

TEST(Gathering, InstrumentChangeInsideASoundingNoteIsHeardAtOnce)
{
    SongBuilder song;
    const int fm = song.channel(Channel::FM);
    song.note(0, fm, 1.0f, 57, 2.0f, 70);
    song.note(0, fm, 2.0f, 60, 1.0f, 90);
    auto* brass = new FMChannelSettings();
    brass->algorithm().setAlgorithm(7);
    song.track(0, fm)->addSettingsChange(2.0f, brass);
    song.place(0, 0.0f);
    Pipeline pipeline(song.project);
    // Voice 0 loads the channel's patch at 1 and the new one at 2 (with the first note's velocity); the note
    // starting at 2 gets the new patch on a voice of its own.
    EXPECT_EQ(pipeline.run(), (Lines{"1 settings v0 e100", "1 on v0 k57 d2", "2 settings v1 e100",
                                     "2 settings v0 e70", "2 on v1 k60 d1", "3 off v0 k57 d2", "3 off v1 k60 d1"}));
    const auto* second = dynamic_cast<const VGMStream::StreamNoteItem*>(pipeline.items.list[4]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->channelSettings(), brass);
}

TEST(Gathering, EachPlacementOfAPatternKeepsItsOwnInstrumentChanges)
{
    SongBuilder song;
    const int fm = song.channel(Channel::FM);
    song.note(0, fm, 1.0f, 57, 1.0f);
    song.note(0, fm, 3.0f, 57, 1.0f);
    auto* brass = new FMChannelSettings();
    brass->algorithm().setAlgorithm(7);
    song.track(0, fm)->addSettingsChange(2.0f, brass);
    song.place(0, 0.0f);
    song.place(0, 4.0f);
    Pipeline pipeline(song.project);
    pipeline.run();
    std::vector<std::pair<float, bool>> notes;
    for (const auto* item : pipeline.items.list) {
        const auto* note = dynamic_cast<const VGMStream::StreamNoteItem*>(item);
        if (note && note->on())
            notes.emplace_back(note->time(), note->channelSettings() == brass);
    }
    // In each placement the note at pattern time 1 keeps the channel's patch, the one at 3 has the change.
    EXPECT_EQ(notes, (std::vector<std::pair<float, bool>>{{1.0f, false}, {3.0f, true}, {5.0f, false}, {7.0f, true}}));
}

TEST(Gathering, AVoiceChangedInsideANoteIsReloadedForTheNextNoteOnIt)
{
    SongBuilder song;
    const int lead = song.channel(Channel::FM);
    const int pad = song.channel(Channel::FM);
    song.note(0, lead, 0.0f, 57, 2.0f);
    auto* brass = new FMChannelSettings();
    brass->algorithm().setAlgorithm(7);
    song.track(0, lead)->addSettingsChange(1.0f, brass);
    // The pad's patch equals the lead's first one: allocation reuses voice 0 for it, which holds brass by then.
    song.note(0, pad, 3.0f, 60, 1.0f);
    song.place(0, 0.0f);
    Pipeline pipeline(song.project);
    EXPECT_EQ(pipeline.run(), (Lines{"0 settings v0 e100", "0 on v0 k57 d2", "1 settings v0 e100", "2 off v0 k57 d2",
                                     "3 settings v0 e100", "3 on v0 k60 d1", "4 off v0 k60 d1"}));
    const auto* reload = dynamic_cast<const VGMStream::StreamSettingsItem*>(pipeline.items.list[4]);
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->channelSettings(), song.project.getChannel(pad).settings());
}

TEST(Gathering, SeveralChangesOverOverlappingNotes)
{
    SongBuilder song;
    const int fm = song.channel(Channel::FM);
    song.note(0, fm, 0.0f, 57, 4.0f, 50); // A, voice 0
    song.note(0, fm, 1.0f, 59, 1.0f, 60); // B, voice 1
    song.note(0, fm, 2.0f, 60, 2.0f, 70); // C, voice 1 again (B ended there)
    song.note(0, fm, 4.0f, 62, 2.0f, 80); // D, voice 0 again (A ended there)
    // Added out of time order; the one at 4 falls exactly on the end of A and C.
    std::map<const ChannelSettings*, std::string> names{{song.project.getChannel(fm).settings(), "own"}};
    for (auto [time, name] : {std::pair{3.0f, "x"}, {1.0f, "y"}, {2.0f, "z"}, {4.0f, "w"}}) {
        // Four patches unlike each other and unlike the channel's own.
        auto* patch = new FMChannelSettings();
        patch->algorithm().setFeedback(int(time));
        song.track(0, fm)->addSettingsChange(time, patch);
        names[patch] = name;
    }
    song.place(0, 0.0f);
    Pipeline pipeline(song.project);
    pipeline.run();

    // Each note plays the latest change at or before its start; a change strictly inside sounding notes loads
    // each of their voices at once, with the velocity of that voice's note; the next note on a voice changed
    // that way loads its own instrument again.
    Lines lines;
    for (const VGMStream::StreamItem* item : pipeline.items.list) {
        std::string line = QString::number(double(item->time())).toStdString();
        if (const auto* note = dynamic_cast<const VGMStream::StreamNoteItem*>(item)) {
            if (note->on())
                lines.push_back(line + " on v" + std::to_string(note->channel()) + " " + names[note->channelSettings()]);
        } else if (const auto* settings = dynamic_cast<const VGMStream::StreamSettingsItem*>(item)) {
            lines.push_back(line + " load v" + std::to_string(settings->channel()) + " "
                            + names[settings->channelSettings()] + " e" + std::to_string(settings->velocity()));
        }
    }
    EXPECT_EQ(lines, (Lines{"0 load v0 own e100", "0 on v0 own",
                            "1 load v1 y e100", "1 load v0 y e50", "1 on v1 y",
                            "2 load v1 z e100", "2 load v0 z e50", "2 on v1 z",
                            "3 load v0 x e50", "3 load v1 x e70",
                            "4 load v0 w e100", "4 load v0 w e100", "4 on v0 w"}));
}
