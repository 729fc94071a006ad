// Every channel settings class compares its sound only: volume, octave offset and pitch range take no
// part, so that the compiler reuses a voice that already holds the same sound.
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "model/ToneChannelSettings.h"

#include <gtest/gtest.h>

#include <memory>

// One change to a value of the class's own, which must make settings unequal (none for tone settings).
void changeSound(ToneChannelSettings&) {}
void changeSound(NoiseChannelSettings& s) { s.setShiftRate(NoiseChannelSettings::RATE_2048); }
// Changes a value deep inside the last of the operators, so equality has to reach into the
// envelope settings of each operator, not just the top level.
void changeSound(FMChannelSettings& s) { s.operators()[3].envelopeSettings().setD2r(9); }
void changeSound(SSGChannelSettings& s) { s.setEnvelope(true); }
void changeSound(MelodyChannelSettings& s) { s.setPatch(9); }
void changeSound(RhythmChannelSettings& s) { s.setInstrument(RhythmChannelSettings::TopCymbal); }
void changeSound(PCMChannelSettings& s) { s.setSample(36, 1); }

template <typename T>
class SettingsEquality : public testing::Test
{
};

using SettingsClasses = testing::Types<ToneChannelSettings, NoiseChannelSettings, FMChannelSettings,
    SSGChannelSettings, MelodyChannelSettings, RhythmChannelSettings, PCMChannelSettings>;
// Runs every TYPED_TEST below once for each listed class. A class added to the list also needs a
// changeSound overload declared above the tests.
TYPED_TEST_SUITE(SettingsEquality, SettingsClasses);

TYPED_TEST(SettingsEquality, IgnoresVolumeOctaveOffsetAndPitchRange)
{
    TypeParam a;
    TypeParam b;
    b.setVolume(3);
    b.setOctaveOffset(-2);
    b.setPitchRange(12);
    // Both operators are checked, as a class may define them separately.
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
}

TYPED_TEST(SettingsEquality, SeesTheClassOwnValues)
{
    TypeParam a;
    TypeParam b;
    changeSound(b);
    // An ordinary if: both branches are compiled for every class, and only the tone settings,
    // whose changeSound does nothing, take the first.
    if (std::is_same_v<TypeParam, ToneChannelSettings>) {
        EXPECT_TRUE(a == b);
    } else {
        EXPECT_FALSE(a == b);
        EXPECT_TRUE(a != b);
    }
}

TYPED_TEST(SettingsEquality, CopyAndAssignmentCarryEveryField)
{
    TypeParam source;
    changeSound(source);
    source.setVolume(3);
    source.setOctaveOffset(-2);
    source.setPitchRange(12);

    std::unique_ptr<ChannelSettings> copied(source.copy());
    // The cast fails if copy() returned an object of another class than the source.
    auto* copy = dynamic_cast<TypeParam*>(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, &source);
    EXPECT_TRUE(*copy == source);
    // Equality ignores these three values, so they are compared one by one.
    EXPECT_EQ(copy->volume(), 3);
    EXPECT_EQ(copy->octaveOffset(), -2);
    EXPECT_EQ(copy->pitchRange(), 12);
    EXPECT_EQ(copy->type(), source.type());

    TypeParam assigned;
    // Kept apart from the declaration, since an initializer would call the copy constructor
    // instead of the assignment.
    assigned = source;
    EXPECT_TRUE(assigned == source);
    EXPECT_EQ(assigned.volume(), 3);
    EXPECT_EQ(assigned.octaveOffset(), -2);
    EXPECT_EQ(assigned.pitchRange(), 12);
}

TYPED_TEST(SettingsEquality, DocumentRoundTripKeepsEveryField)
{
    TypeParam source;
    changeSound(source);
    source.setVolume(3);
    source.setOctaveOffset(-2);
    source.setPitchRange(12);
    bson_t* document = source.toBSON();
    bson_iter_t it;
    ASSERT_TRUE(bson_iter_init(&it, document));
    TypeParam read;
    read.fromBSON(it);
    // The iterator reads from the memory of the document, so this must come after fromBSON.
    bson_destroy(document);
    EXPECT_TRUE(read == source);
    EXPECT_EQ(read.volume(), 3);
    EXPECT_EQ(read.octaveOffset(), -2);
    EXPECT_EQ(read.pitchRange(), 12);
}
