/*
 * Turns chords with their phrase rows, plus a list of note lengths, into one tensor of [key,
 * length] rows; no network is involved. run() passes the stored inputs to generate_notes, which
 * walks semitone by semitone over each chord's tones, steered by the phrases' directions and
 * counts. The current key, the last three tones and the queue of lengths carry over from chord to
 * chord. The walk ends when the chords are filled or the lengths run out, whichever comes first.
 */
#include "songmaker/NoteGenerationWorker.h"

#include <ATen/ATen.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace DidadUdude {

namespace {

// A chord's values come from tensors the walk did not make: keep them where the walk stays finite.
int clamped(float value, int low, int high)
{
    // The negated comparisons also catch NaN, which fails every comparison and so becomes low. The
    // conversion to int then sees only values in range: with 0 … 127, 130 gives 127 and 63.9 gives
    // 63.
    if (!(value >= float(low))) {
        return low;
    }
    if (!(value <= float(high))) {
        return high;
    }
    return int(value);
}

// The two phrase columns the walk uses; a phrase's time is not read here, because the rows arrive
// already grouped under their chords.
struct Phrase {
    int direction;
    int count;
};

} // namespace

GeneratingNotesArgs::GeneratingNotesArgs(std::vector<std::pair<at::Tensor, at::Tensor>> chordPhrases,
                                         at::Tensor noteDurations)
    : chordPhrases(std::move(chordPhrases))
    , noteDurations(std::move(noteDurations))
{
}

NoteGenerationWorker::NoteGenerationWorker(int device, QObject* parent)
    : GenerationWorker(device, parent)
{
}

// Keeps pointers into args, not copies, so args has to stay alive and unchanged until the run is
// over.
void NoteGenerationWorker::doGenerateNotes(const GeneratingNotesArgs& args)
{
    _chordPhrases = &args.chordPhrases;
    _noteDurations = &args.noteDurations;
    start();
}

void NoteGenerationWorker::run()
{
    guarded([this] {
        const at::Tensor notes = generate_notes(*_chordPhrases, *_noteDurations);
        Q_EMIT finished(notes);
    });
}

// Returns four distinct tones in ascending order, the last an octave above the first; the walk
// relies on front() and back() being the lowest and highest. Each rotation moves one more triad
// tone up an octave: root 36 major gives 36, 40, 43, 48 for rotation 0 and 40, 43, 48, 52 for
// rotation 1. rotation has to lie in 0 … 3, or triad is read out of bounds.
std::vector<int> NoteGenerationWorker::chordTones(int root, bool major, int rotation)
{
    const int third = major ? 4 : 3;
    const int triad[3] = {root, root + third, root + 7};
    std::vector<int> tones;
    for (int i = rotation; i < 3; ++i) {
        tones.push_back(triad[i]);
    }
    for (int i = 0; i < rotation; ++i) {
        tones.push_back(triad[i] + 12);
    }
    tones.push_back(tones.front() + 12);
    return tones;
}

at::Tensor NoteGenerationWorker::generate_notes(const std::vector<std::pair<at::Tensor, at::Tensor>>& chordPhrases,
                                                const at::Tensor& noteDurations)
{
    std::deque<int> remaining;
    if (noteDurations.defined() && noteDurations.numel() > 0) {
        const at::Tensor values = noteDurations.reshape({-1}).cpu().to(at::kLong);
        const int64_t* data = values.data_ptr<int64_t>();
        remaining.assign(data, data + values.numel());
    }
    std::vector<int> notes; // key, length, key, length, …
    // Without any note the view gives an empty [0, 2] tensor, so callers get two columns in either
    // case.
    auto finish = [&notes] {
        return at::tensor(notes, at::kInt).view({-1, 2});
    };
    if (chordPhrases.empty()) {
        return finish();
    }

    // Roots are clamped to 0 or more, so −1 matches no tone and nothing counts as recent at the
    // start.
    int recent[3] = {-1, -1, -1};
    const at::Tensor first = chordPhrases.front().first.reshape({-1}).cpu().to(at::kFloat);
    // The walk starts from the first chord's length, above every tone: the first note is its top tone.
    int key = first.numel() >= 4 ? clamped(first[3].item<float>(), 0, 2 * kTicksPerBar) : 0;

    // Takes the first remaining duration, cut at the chord's end; 0 when none is left.
    auto takeDuration = [&remaining](int elapsed, int length) {
        while (!remaining.empty() && remaining.front() <= 0) {
            remaining.pop_front(); // a length of nothing places no note
        }
        if (remaining.empty()) {
            return 0;
        }
        // The part cut off goes to the next length, so the total time is kept: at 1800 of 1920 a
        // length of 240 becomes 120 and the next one grows by 120. With no next length the rest is
        // dropped. Callers ask only while elapsed < length, so a cut length stays above 0.
        if (elapsed + remaining.front() > length) {
            const int excess = elapsed + remaining.front() - length;
            remaining.front() -= excess;
            if (remaining.size() > 1) {
                remaining[1] += excess;
            }
        }
        return remaining.front();
    };
    // Brings key within six semitones of the previous note, then into the playable range.
    auto place = [&](int found, int duration) {
        int placed = found;
        if (!notes.empty()) {
            const int previous = notes[notes.size() - 2];
            // Octave steps cannot jump over the accepted span of −6 … 6, which is 13 semitones
            // wide, so the loop ends. With 48 before it, 57 is 9 away and becomes 45.
            while (std::abs(placed - previous) >= 7) {
                placed += found > previous ? -12 : 12;
            }
        }
        while (placed < kLowestKey) {
            placed += 12;
        }
        while (placed > kHighestKey) {
            placed -= 12;
        }
        notes.push_back(placed);
        notes.push_back(duration);
        // Removes the length that takeDuration left at the front, so each takeDuration has to be
        // followed by one place.
        remaining.pop_front();
        return placed;
    };

    for (const auto& [chordTensor, phraseTensor] : chordPhrases) {
        const at::Tensor chord = chordTensor.reshape({-1}).cpu().to(at::kFloat);
        // A chord without all four values is skipped and uses up no length.
        if (chord.numel() < 4) {
            continue;
        }
        const int length = clamped(chord[3].item<float>(), 0, 1 << 24);
        const std::vector<int> tones = chordTones(clamped(chord[0].item<float>(), 0, 127),
                                                  chord[1].item<float>() != 0.0f,
                                                  clamped(chord[2].item<float>(), 0, 3));
        std::vector<Phrase> phrases;
        if (phraseTensor.defined() && phraseTensor.dim() == 2 && phraseTensor.size(1) >= 2) {
            const at::Tensor rows = phraseTensor.cpu().to(at::kFloat);
            for (int64_t i = 0; i < rows.size(0); ++i) {
                phrases.push_back({clamped(rows[i][0].item<float>(), -1, 1), clamped(rows[i][1].item<float>(), 0, 64)});
            }
        }
        // Guards the loop below, which advances only when a phrase places a note and takes an
        // index modulo phrases.size(): with no rows, or with counts of 0 alone, it could not work.
        const bool placesNotes = std::any_of(phrases.begin(), phrases.end(), [](const Phrase& p) { return p.count > 0; });

        int elapsed = 0;
        if (!placesNotes) {
            // No phrase of this chord places a note: its time is held on its top tone.
            while (elapsed < length) {
                const int duration = takeDuration(elapsed, length);
                if (duration == 0) {
                    return finish();
                }
                key = place(tones.back(), duration);
                elapsed += duration;
            }
            continue;
        }
        // The phrases repeat from the first until the chord is full, and the one that reaches the
        // chord's end is cut short.
        for (size_t index = 0; elapsed < length; index = (index + 1) % phrases.size()) {
            int step = phrases[index].direction;
            for (int placed = 0; placed < phrases[index].count && elapsed < length; ++placed) {
                const int duration = takeDuration(elapsed, length);
                if (duration == 0) {
                    return finish(); // the durations ran out before the chords did
                }
                // Direction 0 is settled by a coin at the phrase's first note. step is nonzero
                // from then on, so the whole phrase keeps that choice unless the walk turns.
                if (step == 0) {
                    step = int(at::rand({1}).item<float>() * 2.0f) == 0 ? -1 : 1;
                }
                key += step;
                // Semitone by semitone to a chord tone not among the last three, turning at the range's ends.
                auto recentKey = [&recent](int candidate) {
                    return std::find(std::begin(recent), std::end(recent), candidate) != std::end(recent);
                };
                // Four distinct tones against three remembered ones leave at least one free, so
                // the search ends. With tones 36, 40, 43, 48 and 43, 40, 36 just used, a step down
                // reaches 35, turns, and climbs to 48.
                while (std::find(tones.begin(), tones.end(), key) == tones.end() || recentKey(key)) {
                    if (key > tones.back()) {
                        step = -1;
                    }
                    if (key < tones.front()) {
                        step = 1;
                    }
                    key += step;
                }
                // Remembers the tone as found, before place() shifts it by octaves, because the
                // search compares within the chord's own register. key, however, continues from
                // the placed note, which may lie outside the tones; the turns above bring it back.
                recent[0] = recent[1];
                recent[1] = recent[2];
                recent[2] = key;
                key = place(key, duration);
                elapsed += duration;
            }
        }
    }
    return finish();
}

} // namespace DidadUdude
