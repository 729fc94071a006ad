/*
 * Checks how a Channel keeps its type and its settings object in step. setType installs new
 * settings of the matching class and carries over only the volume, while setSettings takes the
 * type from the object it is given. Channels hold their settings through a shared pointer, so
 * copies of a channel edit one object until one of them changes type. That change replaces the
 * pointer of this one channel and leaves the others as they were. Type values and texts that are
 * not known give a tone channel.
 */
#include "model/Channel.h"

#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Channel, NewChannelIsAnEnabledToneChannelWithBaseDefaults)
{
    const Channel channel;
    EXPECT_TRUE(channel.enabled());
    EXPECT_EQ(channel.name(), "Channel");
    EXPECT_EQ(channel.type(), Channel::TONE);
    ASSERT_NE(dynamic_cast<const ToneChannelSettings*>(channel.settings()), nullptr);
    EXPECT_EQ(channel.settings()->volume(), 100);
    EXPECT_EQ(channel.settings()->octaveOffset(), 0);
    EXPECT_EQ(channel.settings()->pitchRange(), 2);
    EXPECT_EQ(Channel("Bass").name(), "Bass");
}

TEST(Channel, EachTypeGetsItsSettingsClass)
{
    struct Case {
        Channel::Type type;
        const char* text;
        bool pitchChanges;
    };
    // Noise, rhythm and PCM are the three that do not support pitch changes.
    const Case cases[] = {
        {Channel::TONE, "TONE", true},     {Channel::NOISE, "NOISE", false}, {Channel::FM, "FM", true},
        {Channel::SSG, "SSG", true},       {Channel::MELODY, "MELODY", true}, {Channel::RHYTHM, "RHYTHM", false},
        {Channel::PCM, "PCM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Channel channel;
        channel.setType(c.type);
        EXPECT_EQ(channel.type(), c.type);
        EXPECT_EQ(channel.settings()->type(), c.text);
        EXPECT_EQ(channel.settings()->supportsPitchChanges(), c.pitchChanges);
        EXPECT_EQ(Channel::channelTypeToString(c.type), c.text);
        EXPECT_EQ(Channel::channelTypeFromString(c.text), c.type);
    }
    Channel fm;
    fm.setType(Channel::FM);
    EXPECT_NE(dynamic_cast<FMChannelSettings*>(fm.settings()), nullptr);
    // Replaces the settings object, so the pointer is fetched again for the next check.
    fm.setType(Channel::PCM);
    EXPECT_NE(dynamic_cast<PCMChannelSettings*>(fm.settings()), nullptr);
}

TEST(Channel, TypeTextsOutsideTheSevenGiveTone)
{
    // Texts must match exactly: letter case and a trailing blank both count.
    for (const char* text : {"Fm", "", "tone", "FM ", "OPN"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Channel::channelTypeFromString(text), Channel::TONE);
    }
    EXPECT_EQ(Channel::channelTypeToString(static_cast<Channel::Type>(7)), "TONE");
    EXPECT_EQ(Channel::channelTypeToString(static_cast<Channel::Type>(-1)), "TONE");
}

TEST(Channel, SetTypeKeepsOnlyTheVolume)
{
    Channel channel;
    // All three values differ from the defaults 100, 0 and 2, so a reset can be told from a value
    // carried over.
    channel.settings()->setVolume(40);
    channel.settings()->setOctaveOffset(1);
    channel.settings()->setPitchRange(12);
    channel.setType(Channel::FM);
    const auto* fm = dynamic_cast<const FMChannelSettings*>(channel.settings());
    ASSERT_NE(fm, nullptr);
    EXPECT_EQ(fm->volume(), 40);
    EXPECT_EQ(fm->octaveOffset(), 0);
    EXPECT_EQ(fm->pitchRange(), 2);
    EXPECT_EQ(*fm, FMChannelSettings());
}

TEST(Channel, SetTypeToTheSameTypeStillResetsTheInstrument)
{
    Channel channel;
    channel.setType(Channel::NOISE);
    auto* noise = dynamic_cast<NoiseChannelSettings*>(channel.settings());
    noise->setNoiseType(NoiseChannelSettings::WHITE);
    noise->setOctaveOffset(1);
    noise->setVolume(70);
    channel.setType(Channel::NOISE);
    // Fetched again because the channel alone held the old object, so the earlier pointer dangles
    // after setType.
    const auto* fresh = dynamic_cast<const NoiseChannelSettings*>(channel.settings());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->noiseType(), NoiseChannelSettings::PERIODIC);
    EXPECT_EQ(fresh->octaveOffset(), 0);
    EXPECT_EQ(fresh->volume(), 70);
}

TEST(Channel, CopiesShareOneSettingsObject)
{
    Channel original;
    original.setType(Channel::SSG);
    // Construction and assignment are both covered, since each has to share the pointer.
    Channel copy = original;
    Channel assigned;
    assigned = original;
    EXPECT_EQ(copy.settings(), original.settings());
    EXPECT_EQ(assigned.settings(), original.settings());

    // A change through one channel is seen by all three, so editing a copy also edits its
    // original.
    copy.settings()->setVolume(33);
    EXPECT_EQ(original.settings()->volume(), 33);
    EXPECT_EQ(assigned.settings()->volume(), 33);

    // The other copies keep the old object, intact and usable, after one copy's type change.
    ChannelSettings* shared = original.settings();
    // The raw pointer stays valid because two channels still hold the old object.
    copy.setType(Channel::FM);
    EXPECT_NE(copy.settings(), shared);
    EXPECT_EQ(original.settings(), shared);
    EXPECT_EQ(original.type(), Channel::SSG);
    shared->setPitchRange(7);
    EXPECT_EQ(assigned.settings()->pitchRange(), 7);
}

TEST(Channel, SettingsEndWithTheLastChannelThatRefersToThem)
{
    // Watches the object without keeping it alive.
    std::weak_ptr<ChannelSettings> watch;
    {
        Channel first;
        watch = first.settingsHandle();
        Channel moved;
        {
            Channel second = first;
            // Has to take the reference away from first, which lives on until the outer scope
            // ends. If first kept it, the object could not expire below.
            moved = std::move(first);
        }
        EXPECT_FALSE(watch.expired());
        EXPECT_EQ(moved.settings(), watch.lock().get());
        // By now second is gone and first is empty, so this drops the last reference and the old
        // settings are destroyed.
        moved.setType(Channel::PCM);
        EXPECT_TRUE(watch.expired());
    }
}

TEST(Channel, InstalledSettingsSetTheType)
{
    Channel channel;
    auto* melody = new MelodyChannelSettings;
    melody->setPatch(7);
    // The channel takes ownership of the raw pointer, so the test does not delete it.
    channel.setSettings(melody);
    EXPECT_EQ(channel.type(), Channel::MELODY);
    EXPECT_EQ(channel.settings(), melody);

    // Undo gives a channel back the very object it had before a type change.
    const std::shared_ptr<ChannelSettings> kept = channel.settingsHandle();
    channel.setType(Channel::RHYTHM);
    channel.setSettings(kept);
    EXPECT_EQ(channel.type(), Channel::MELODY);
    EXPECT_EQ(channel.settings(), melody);

    // Null is ignored and the current settings stay. The cast selects the raw pointer overload, as
    // a bare nullptr would fit the shared pointer as well.
    channel.setSettings(static_cast<ChannelSettings*>(nullptr));
    EXPECT_EQ(channel.settings(), melody);
}

TEST(Channel, ATypeOutsideTheSevenBecomesTone)
{
    Channel channel;
    channel.setType(Channel::FM);
    channel.settings()->setVolume(55);
    // Starts from FM so that the change to tone is visible. The volume is carried over as with a
    // known type.
    channel.setType(static_cast<Channel::Type>(9));
    EXPECT_EQ(channel.type(), Channel::TONE);
    EXPECT_NE(dynamic_cast<ToneChannelSettings*>(channel.settings()), nullptr);
    EXPECT_EQ(channel.settings()->volume(), 55);
    // newSettings hands its object to the caller, hence the unique_ptr.
    std::unique_ptr<ChannelSettings> settings(Channel::newSettings(static_cast<Channel::Type>(-3)));
    EXPECT_EQ(settings->type(), "TONE");
}
