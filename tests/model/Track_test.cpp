/*
 * Checks how a track stores notes, settings changes and pitch changes, and who owns them at each
 * step. The lists hold pointers to heap objects: adding passes an object to the track, while
 * removing, clearing and moving pass it on undeleted unless the call asks otherwise. The tests
 * therefore delete what they took out or put it back, and leave the rest to the track. Further
 * tests cover copying, length, and the timeline view of single entries.
 */
#include "model/Track.h"

#include "model/FMChannelSettings.h"
#include "model/ToneChannelSettings.h"

#include <gtest/gtest.h>

#include <memory>

TEST(Track, AddItemRefusesOnlyAnEqualItem)
{
    Track track;
    Track::Item* first = track.addItem(1.0f, Note(60, 1.0f, 100));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(track.addItem(1.0f, Note(60, 1.0f, 100)), nullptr);
    EXPECT_EQ(track.items().size(), 1);
    // Same key and start, another duration: a second, overlapping note.
    EXPECT_NE(track.addItem(1.0f, Note(60, 0.5f, 100)), nullptr);
    // Velocity counts in the comparison too, so this is a third note at the same key and start.
    EXPECT_NE(track.addItem(1.0f, Note(60, 1.0f, 99)), nullptr);
    EXPECT_EQ(track.items().size(), 3);
}

TEST(Track, RemoveItemTakesNotesWhoseSpanHoldsTheTimeEndExcluded)
{
    struct Case {
        float time;
        int key;
        bool taken;
    };
    // The note spans 1.0 up to but not including 2.0. The last case lies inside that span but asks
    // for another key.
    const Case cases[] = {{2.0f, 60, false}, {1.999f, 60, true}, {1.0f, 60, true}, {0.999f, 60, false}, {1.5f, 61, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Track track;
        Track::Item* item = track.addItem(1.0f, Note(60, 1.0f, 100));
        QList<Track::Item*> taken;
        // Returns the start of the note taken, or -1 when none matches.
        const float start = track.removeItem(c.time, c.key, &taken);
        if (c.taken) {
            EXPECT_EQ(start, 1.0f);
            EXPECT_TRUE(track.items().isEmpty());
            ASSERT_EQ(taken.size(), 1);
            EXPECT_EQ(taken.first(), item);
            // Once taken out, the item belongs to the caller.
            delete item;
        } else {
            EXPECT_EQ(start, -1.0f);
            EXPECT_EQ(track.items().size(), 1);
            EXPECT_TRUE(taken.isEmpty());
        }
    }
}

TEST(Track, RemoveItemOfEveryKeyReturnsTheFirstStartInListOrder)
{
    Track track;
    Track::Item* later = track.addItem(2.0f, Note(64, 2.0f, 100));
    Track::Item* earlier = track.addItem(1.0f, Note(60, 4.0f, 100));
    track.addItem(5.0f, Note(67, 1.0f, 100));
    QList<Track::Item*> taken;
    // At 3.0 the spans 2 to 4 and 1 to 5 match, and 5 to 6 does not. The result is 2.0, the start
    // of the note added first, not the earliest start.
    EXPECT_EQ(track.removeItem(3.0f, &taken), 2.0f);
    EXPECT_EQ(taken, (QList<Track::Item*> {later, earlier}));
    EXPECT_EQ(track.items().size(), 1);
    qDeleteAll(taken);
}

TEST(Track, ItemsTakenOutAreHandedBackNotDeleted)
{
    Track track;
    Track::Item* a = track.addItem(0.0f, Note(60, 1.0f, 100));
    Track::Item* b = track.addItem(1.0f, Note(62, 1.0f, 100));
    track.removeItems({a});
    EXPECT_EQ(track.items(), (QList<Track::Item*> {b}));
    // The same object goes back (undo).
    track.addItems({a});
    // Items put back go to the end of the list, not to their former place.
    EXPECT_EQ(track.items(), (QList<Track::Item*> {b, a}));
}

// Taking listed items or pitch changes out (an undo, the piano roll's New or Delete) leaves the others in
// their order, takes every place a listed one holds, ignores what is not there and deletes nothing.
TEST(Track, RemovingListedItemsKeepsTheRestInOrderAndDeletesNothing)
{
    constexpr int kCount = 20000;
    Track track;
    QList<Track::Item*> items;
    QList<Track::PitchChange*> changes;
    for (int i = 0; i < kCount; ++i) {
        // The start times are all different and i % 128 keeps the key within the MIDI range.
        items.append(new Track::Item(float(i), Note(i % 128, 1.0f, 100)));
        changes.append(new Track::PitchChange(float(i), 0.0f));
    }
    track.addItems(items);
    track.addPitchChanges(changes);
    // One item twice in the list: both places go.
    track.addItems({items[7]});
    // Item 7 is among those taken, since 7 % 3 is 1. Were only one of its two places cleared, the
    // comparison with kept would fail.
    QList<Track::Item*> taken;
    QList<Track::PitchChange*> takenChanges;
    QList<Track::Item*> kept;
    QList<Track::PitchChange*> keptChanges;
    // Collected backwards, so the removal cannot count on its list having the order of the track.
    for (int i = kCount - 1; i >= 0; --i) {
        if (i % 3 == 1) {
            taken.append(items[i]);
            takenChanges.append(changes[i]);
        }
    }
    for (int i = 0; i < kCount; ++i) {
        if (i % 3 != 1) {
            kept.append(items[i]);
            keptChanges.append(changes[i]);
        }
    }
    // These two live on the stack and were never in the track, so they must be neither matched nor
    // deleted.
    Track::Item elsewhere(0.0f, Note(60, 1.0f, 100));
    Track::PitchChange elsewhereChange(0.0f, 0.5f);
    taken.append(&elsewhere);
    takenChanges.append(&elsewhereChange);

    track.removeItems(taken);
    track.removePitchChanges(takenChanges);
    EXPECT_EQ(track.items(), kept);
    EXPECT_EQ(track.pitchChanges(), keptChanges);

    // Still alive and whole (AddressSanitizer): they go back as they were.
    taken.removeLast();
    // The stack objects have to leave the lists before these are added, or the track would take
    // over objects that are not on the heap.
    takenChanges.removeLast();
    track.addItems(taken);
    track.addPitchChanges(takenChanges);
    // 13333 kept and 6667 put back make 20000 again; the second place of item 7 is not restored.
    EXPECT_EQ(track.items().size(), kCount);
    EXPECT_EQ(taken.first()->time(), float(kCount - 1));
    track.removeItems({});
    track.removePitchChanges({});
    EXPECT_EQ(track.items().size(), kCount);
    EXPECT_EQ(track.pitchChanges().size(), kCount);
}

TEST(Track, OneSettingsChangeAndOnePitchChangePerExactTime)
{
    Track track;
    auto* settings = new ToneChannelSettings;
    ASSERT_NE(track.addSettingsChange(1.0f, settings), nullptr);
    auto* refused = new ToneChannelSettings;
    EXPECT_EQ(track.addSettingsChange(1.0f, refused), nullptr);
    delete refused; // stays the caller's when refused

    ASSERT_NE(track.addPitchChange(1.5f, -0.2f), nullptr);
    EXPECT_EQ(track.addPitchChange(1.5f, 0.3f), nullptr);
    EXPECT_EQ(track.pitchChanges().size(), 1);
    // The refused call left the first value in place rather than overwriting it.
    EXPECT_EQ(track.pitchChanges().first()->pitch(), -0.2f);
    EXPECT_NE(track.addPitchChange(1.5001f, 0.3f), nullptr);
}

TEST(Track, RemovedChangesAreKeptOrDeletedAsAsked)
{
    Track track;
    Track::SettingsChange* kept = track.addSettingsChange(1.0f, new ToneChannelSettings);
    Track::SettingsChange* dropped = track.addSettingsChange(2.0f, new ToneChannelSettings);
    // With true the change leaves the track but stays alive for the caller; with false the track
    // deletes it, so dropped must not be used afterwards.
    track.removeSettingsChange(kept, true);
    track.removeSettingsChange(dropped, false);
    EXPECT_TRUE(track.settingsChanges().isEmpty());
    // Still alive for the caller, with its settings.
    kept->settings()->setVolume(5);
    EXPECT_EQ(kept->settings()->volume(), 5);
    // Hands the change back to the track, so the test does not delete it.
    track.addSettingsChanges({kept});
    EXPECT_EQ(track.settingsChanges().first(), kept);

    Track::PitchChange* pitch = track.addPitchChange(1.0f, 0.5f);
    track.removePitchChange(pitch, true);
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    track.addPitchChanges({pitch});
    track.removePitchChanges({pitch});
    EXPECT_TRUE(track.pitchChanges().isEmpty());
    // removePitchChanges took it out without deleting, which leaves the test as its owner.
    delete pitch;
}

TEST(Track, LengthCountsNotesOnly)
{
    Track track;
    EXPECT_EQ(track.length(), 0.0f);
    track.addPitchChange(10.0f, 0.5f);
    EXPECT_EQ(track.length(), 0.0f);
    // A pitch change alone leaves the track empty, unlike the settings change further down.
    EXPECT_TRUE(track.empty());
    track.addItem(0.0f, Note(60, 4.0f, 100));
    track.addItem(2.0f, Note(62, 1.0f, 100));
    // The latest end counts, not the end of the last note added: 0 + 4 = 4 against 2 + 1 = 3.
    EXPECT_EQ(track.length(), 4.0f);
    EXPECT_FALSE(track.empty());

    Track changesOnly;
    changesOnly.addSettingsChange(3.0f, new ToneChannelSettings);
    EXPECT_FALSE(changesOnly.empty());
    EXPECT_EQ(changesOnly.length(), 0.0f);
}

TEST(Track, CopyIsCompleteAndIndependent)
{
    auto source = std::make_unique<Track>();
    source->usePianoRoll();
    source->addItem(1.0f, Note(60, 0.5f, 80));
    auto* fm = new FMChannelSettings;
    fm->algorithm().setAlgorithm(5);
    source->addSettingsChange(2.0f, fm);
    // A change without settings, put straight into the list; copying has to cope with its null
    // pointer.
    source->settingsChanges().append(new Track::SettingsChange);
    source->addPitchChange(1.25f, 0.75f);

    std::unique_ptr<Track> copy(source->copy());
    EXPECT_TRUE(copy->doesUsePianoRoll());
    ASSERT_EQ(copy->items().size(), 1);
    EXPECT_NE(copy->items().first(), source->items().first());
    // Another object with equal content: the line before compares the pointers, this one the
    // values.
    EXPECT_EQ(*copy->items().first(), *source->items().first());
    ASSERT_EQ(copy->settingsChanges().size(), 2);
    auto* copiedFm = dynamic_cast<FMChannelSettings*>(copy->settingsChanges().first()->settings());
    ASSERT_NE(copiedFm, nullptr);
    EXPECT_NE(copiedFm, fm);
    EXPECT_EQ(copy->settingsChanges().first()->time(), 2.0f);
    EXPECT_EQ(copy->settingsChanges().at(1)->settings(), nullptr);
    ASSERT_EQ(copy->pitchChanges().size(), 1);
    EXPECT_EQ(*copy->pitchChanges().first(), Track::PitchChange(1.25f, 0.75f));

    copiedFm->algorithm().setAlgorithm(1);
    EXPECT_EQ(fm->algorithm().algorithm(), 5);
    // The source goes first, so that anything the copy still shared with it would be read after
    // being freed. From here on fm is dangling as well.
    source.reset();
    EXPECT_EQ(copiedFm->algorithm().algorithm(), 1);
    EXPECT_EQ(copy->items().first()->note().key(), 60);
}

TEST(Track, ClearHandsEverythingOnWithoutDeleting)
{
    Track recording;
    Track::Item* item = recording.addItem(0.0f, Note(60, 1.0f, 100));
    Track::PitchChange* pitch = recording.addPitchChange(0.5f, 0.1f);
    Track::SettingsChange* change = recording.addSettingsChange(0.0f, new ToneChannelSettings);
    recording.clear();
    EXPECT_TRUE(recording.items().isEmpty());
    EXPECT_TRUE(recording.pitchChanges().isEmpty());
    EXPECT_TRUE(recording.settingsChanges().isEmpty());
    // After clear nothing else refers to these three, so the test has to free them.
    delete item;
    delete pitch;
    delete change;
}

TEST(Track, MovingTakesTheListsOver)
{
    Track source;
    source.usePianoRoll();
    Track::Item* item = source.addItem(0.0f, Note(60, 1.0f, 100));
    Track moved(std::move(source));
    // Reading the moved-from track is intended: its list must be empty, or two tracks would hold
    // the same item.
    EXPECT_TRUE(source.items().isEmpty());
    EXPECT_EQ(moved.items().first(), item);
    EXPECT_TRUE(moved.doesUsePianoRoll());

    Track target;
    // Gives the target a note of its own, which the assignment must replace and not merge with the
    // new list.
    target.addItem(3.0f, Note(50, 1.0f, 100));
    target = std::move(moved);
    EXPECT_EQ(target.items(), (QList<Track::Item*> {item}));
    EXPECT_TRUE(moved.items().isEmpty());
}

TEST(TrackItem, TimelineInterface)
{
    Track::Item item;
    // A default item has key 0, no duration and velocity 100.
    EXPECT_EQ(item.note(), Note(0, 0.0f, 100));
    // Changes made through the base class must reach the note: its row is the key.
    GanttItem& bar = item;
    bar.setRow(64);
    bar.setTime(2.5f);
    bar.setDuration(0.25f);
    bar.setVelocity(42);
    EXPECT_EQ(bar.row(), 64);
    EXPECT_EQ(item.note(), Note(64, 0.25f, 42));
    EXPECT_EQ(bar.time(), 2.5f);
    EXPECT_EQ(bar.duration(), 0.25f);
    EXPECT_EQ(bar.velocity(), 42);
}

TEST(TrackSettingsChange, MarkerSharesOneClassWideColour)
{
    Track::SettingsChange a(1.0f, new ToneChannelSettings);
    Track::SettingsChange b(2.0f, new ToneChannelSettings);
    EXPECT_EQ(a.name(), "Settings change");
    EXPECT_EQ(a.color(), QColor(255, 128, 128));
    // The colour is static, so it is saved and put back; otherwise later tests in this process
    // would see the changed one.
    const QColor saved = Track::SettingsChange::COLOR;
    Track::SettingsChange::COLOR = QColor(1, 2, 3);
    EXPECT_EQ(b.color(), QColor(1, 2, 3));
    Track::SettingsChange::COLOR = saved;
}

TEST(TrackSettingsChange, MovingHandsTheSettingsOver)
{
    // Readers build a change as a value and then put it on the heap for the track.
    Track::SettingsChange value;
    EXPECT_EQ(value.settings(), nullptr);
    auto* settings = new ToneChannelSettings;
    value.setTime(1.5f);
    value.setSettings(settings);
    // Setting the same pointer again must not free it, as the checks below still use it.
    value.setSettings(settings);
    auto* change = new Track::SettingsChange(std::move(value));
    // The source has to let go of the pointer, or both destructors would delete the same settings.
    EXPECT_EQ(value.settings(), nullptr);
    EXPECT_EQ(change->settings(), settings);
    EXPECT_EQ(change->time(), 1.5f);

    Track::SettingsChange replaced(0.0f, new ToneChannelSettings);
    replaced = std::move(*change);
    EXPECT_EQ(replaced.settings(), settings);
    // The emptied change is deleted, while the settings live on in replaced.
    delete change;

    // The new settings are allocated while the old ones still exist, so the two addresses must
    // differ.
    replaced.setSettings(new ToneChannelSettings);
    EXPECT_NE(replaced.settings(), settings);
}
