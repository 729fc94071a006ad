#include "device/ProjectSnapshot.h"

#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Playlist.h"

std::unique_ptr<Project> ProjectSnapshot::take(const Project& project)
{
    auto copy = std::make_unique<Project>();
    // Without a path the stored ROM name is kept exactly as the original holds it.
    copy->setPCMFile(project.storedPCMFile());
    copy->setPath(project.path());
    for (int i = 0; i < project.channelCount(); ++i) {
        Channel channel = project.getChannel(i);
        channel.setSettings(project.getChannel(i).settings()->copy());
        copy->addChannel(i, channel);
    }
    for (int i = 0; i < project.patterns().size(); ++i)
        copy->insertPattern(i, project.patterns()[i]->copy());
    copy->setFrontPattern(project.frontPattern());
    copy->setPlayMode(project.playMode());
    copy->setTempo(project.tempo());
    copy->setBeatsPerBar(project.beatsPerBar());
    copy->setLFOMode(project.lfoMode());
    copy->setSSGEnvelopeSettings(project.ssgEnvelopeShape());
    copy->setSSGEnvelopeFrequency(project.ssgEnvelopeFrequency());
    copy->setSSGNoiseFrequency(project.ssgNoiseFrequency());
    copy->userTone() = project.userTone();
    copy->setOpllType(project.opllType());
    copy->info() = project.info();
    copy->showInfoOnOpen(project.showInfoOnOpen());

    const Playlist& playlist = project.playlist();
    Playlist& target = copy->playlist();
    target.setLoopOffset(playlist.loopOffset());
    QList<Playlist::Item*> items;
    for (const Playlist::Item* item : playlist.items())
        items.append(new Playlist::Item(copy.get(), item->time(), item->pattern()));
    target.addItems(items);
    for (const auto* change : playlist.lfoChanges())
        target.lfoChanges().append(new Playlist::LFOChange(*change));
    for (const auto* change : playlist.noiseFrequencyChanges())
        target.noiseFrequencyChanges().append(new Playlist::NoiseFrequencyChange(*change));
    for (const auto* change : playlist.envelopeFrequencyChanges())
        target.envelopeFrequencyChanges().append(new Playlist::EnvelopeFrequencyChange(*change));
    for (const auto* change : playlist.envelopeShapeChanges())
        target.envelopeShapeChanges().append(new Playlist::EnvelopeShapeChange(*change));
    for (const auto* change : playlist.userToneChanges())
        target.userToneChanges().append(new Playlist::UserToneChange(*change));
    return copy;
}

