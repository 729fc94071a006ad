/*
 * Walks two projects side by side and reports through GoogleTest where they differ: channels
 * first, then patterns with their tracks, then the playlist and the plain project values. Settings
 * are compared as the bytes of the documents they write, the rest by value. List sizes are checked
 * with ASSERT before the lists are indexed together. Such a failure leaves just the helper it
 * stands in, so the caller goes on and reports further differences. The two arguments are not
 * interchangeable, since the links from items and playlist back to their project are checked on
 * the actual side alone.
 */
#pragma once

// Deep comparison of whole projects for the file tests: every field the project file stores, down to
// each settings value (compared through its own document, which holds every field including the base's).

#include "model/ChannelSettings.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace file_test {

// Turns settings into the bytes of their BSON document. The caller of toBSON owns the document, so
// the bytes are copied into the QByteArray before bson_destroy frees them.
inline QByteArray settingsBytes(const Settings& settings)
{
    bson_t* document = settings.toBSON();
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(document)), int(document->len));
    bson_destroy(document);
    return bytes;
}

inline void expectSameSettings(const ChannelSettings* expected, const ChannelSettings* actual)
{
    // Two nulls count as the same; if just one is null the helper stops here, before either
    // pointer is followed.
    ASSERT_EQ(expected == nullptr, actual == nullptr);
    if (expected) {
        EXPECT_EQ(expected->type(), actual->type());
        EXPECT_EQ(settingsBytes(*expected), settingsBytes(*actual));
    }
}

inline void expectSameTrack(const Track& expected, const Track& actual)
{
    EXPECT_EQ(expected.doesUsePianoRoll(), actual.doesUsePianoRoll());
    // If the actual list were shorter, the loop below would index past its end.
    ASSERT_EQ(expected.items().size(), actual.items().size());
    for (int i = 0; i < expected.items().size(); ++i) {
        SCOPED_TRACE(testing::Message() << "item " << i);
        // The lists hold pointers, so both sides are dereferenced to compare contents, not
        // addresses.
        EXPECT_TRUE(*expected.items()[i] == *actual.items()[i]);
    }
    ASSERT_EQ(expected.settingsChanges().size(), actual.settingsChanges().size());
    for (int i = 0; i < expected.settingsChanges().size(); ++i) {
        SCOPED_TRACE(testing::Message() << "settings change " << i);
        EXPECT_EQ(expected.settingsChanges()[i]->time(), actual.settingsChanges()[i]->time());
        expectSameSettings(expected.settingsChanges()[i]->settings(), actual.settingsChanges()[i]->settings());
    }
    ASSERT_EQ(expected.pitchChanges().size(), actual.pitchChanges().size());
    for (int i = 0; i < expected.pitchChanges().size(); ++i) {
        EXPECT_TRUE(*expected.pitchChanges()[i] == *actual.pitchChanges()[i]) << "pitch change " << i;
    }
}

// Compares two lists of timed changes by position: the times, then what value picks out of each
// change. The callers pass a lambda for the one field that matters, so one loop serves change
// classes whose getters have different names, such as mode, frequency and shape.
template <typename Change, typename Value>
void expectSameChanges(const QList<Change*>& expected, const QList<Change*>& actual, const Value& value)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i]->time(), actual[i]->time()) << "change " << i;
        EXPECT_TRUE(value(*expected[i]) == value(*actual[i])) << "change " << i;
    }
}

inline void expectSamePlaylist(const Playlist& expected, const Playlist& actual)
{
    EXPECT_EQ(expected.loopOffset(), actual.loopOffset());
    ASSERT_EQ(expected.items().size(), actual.items().size());
    for (int i = 0; i < expected.items().size(); ++i) {
        EXPECT_TRUE(*expected.items()[i] == *actual.items()[i]) << "item " << i;
        // A playlist item keeps a link to its project, which must lead to the project of the
        // playlist just read, not to that of the expected one.
        EXPECT_EQ(actual.items()[i]->project(), actual.project()) << "item " << i;
    }
    expectSameChanges(expected.lfoChanges(), actual.lfoChanges(), [](const auto& c) { return c.mode(); });
    expectSameChanges(expected.noiseFrequencyChanges(), actual.noiseFrequencyChanges(),
                      [](const auto& c) { return c.frequency(); });
    expectSameChanges(expected.envelopeFrequencyChanges(), actual.envelopeFrequencyChanges(),
                      [](const auto& c) { return c.frequency(); });
    expectSameChanges(expected.envelopeShapeChanges(), actual.envelopeShapeChanges(),
                      [](const auto& c) { return c.shape(); });
    expectSameChanges(expected.userToneChanges(), actual.userToneChanges(),
                      [](const auto& c) { return settingsBytes(c.userTone()); });
}

// Everything but the path and the OPLL patch set, which the file does not hold.
inline void expectSameProject(const Project& expected, const Project& actual)
{
    ASSERT_EQ(expected.channelCount(), actual.channelCount());
    for (int i = 0; i < expected.channelCount(); ++i) {
        SCOPED_TRACE(testing::Message() << "channel " << i);
        const Channel& want = expected.getChannel(i);
        const Channel& got = actual.getChannel(i);
        EXPECT_EQ(want.enabled(), got.enabled());
        EXPECT_EQ(want.name(), got.name());
        EXPECT_EQ(want.type(), got.type());
        expectSameSettings(want.settings(), got.settings());
    }
    ASSERT_EQ(expected.patterns().size(), actual.patterns().size());
    for (int p = 0; p < expected.patterns().size(); ++p) {
        SCOPED_TRACE(testing::Message() << "pattern " << p);
        const Pattern& want = *expected.patterns()[p];
        const Pattern& got = *actual.patterns()[p];
        EXPECT_EQ(want.name(), got.name());
        // Equal key lists make it certain that each channel looked up below has a track on both
        // sides; a missing key would give nothing to dereference.
        ASSERT_EQ(want.tracks().keys(), got.tracks().keys());
        for (int channel : want.tracks().keys()) {
            SCOPED_TRACE(testing::Message() << "track " << channel);
            expectSameTrack(*want.tracks()[channel], *got.tracks()[channel]);
        }
    }
    EXPECT_EQ(expected.frontPattern(), actual.frontPattern());
    expectSamePlaylist(expected.playlist(), actual.playlist());
    // The address is compared, not the content: the playlist must point to this very object, even
    // after the reader handed the project over by value.
    EXPECT_EQ(actual.playlist().project(), &actual);
    EXPECT_EQ(expected.tempo(), actual.tempo());
    EXPECT_EQ(expected.beatsPerBar(), actual.beatsPerBar());
    EXPECT_EQ(expected.playMode(), actual.playMode());
    EXPECT_EQ(expected.lfoMode(), actual.lfoMode());
    EXPECT_EQ(expected.ssgNoiseFrequency(), actual.ssgNoiseFrequency());
    EXPECT_EQ(expected.ssgEnvelopeFrequency(), actual.ssgEnvelopeFrequency());
    EXPECT_TRUE(expected.ssgEnvelopeShape() == actual.ssgEnvelopeShape());
    EXPECT_EQ(settingsBytes(expected.userTone()), settingsBytes(actual.userTone()));
    EXPECT_EQ(expected.storedPCMFile(), actual.storedPCMFile());
    EXPECT_EQ(expected.showInfoOnOpen(), actual.showInfoOnOpen());
    EXPECT_EQ(expected.info().title(), actual.info().title());
    EXPECT_EQ(expected.info().game(), actual.info().game());
    EXPECT_EQ(expected.info().author(), actual.info().author());
    EXPECT_EQ(expected.info().releaseDate(), actual.info().releaseDate());
    EXPECT_EQ(expected.info().notes(), actual.info().notes());
}

} // namespace file_test
