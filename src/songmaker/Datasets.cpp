/*
 * Turns folders of MIDI files into tensors of chords, melodic phrases or durations. The three
 * build functions share one path: readFolder reduces each file's first track to messages, the
 * function's own loop gathers them into rows, addSamples pairs rows with the rows before them, and
 * toDataset shapes the flat lists. An unreadable folder and one that yields no samples both give a
 * default Dataset. phrases_by_chord stands apart: it takes finished tensors and shares the phrases
 * out among the chords by time.
 */
#include "songmaker/Datasets.h"

#include "midi/MIDIEvent.h"
#include "midi/MIDIFile.h"
#include "midi/MIDITrack.h"
#include "midi/MIDITrackEvent.h"

#include <ATen/ATen.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <optional>

namespace DidadUdude {

namespace {

// The channel messages of a track, the only events the readers look at.
struct Message {
    // Other messages are kept because a delta on one of them also closes a chord. Their key field
    // is just the first data byte.
    enum Kind { KeyOn, KeyOff, Other };
    Kind kind;
    int delta;
    int key;
};
using Track = std::vector<Message>;

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The first track of every file of the folder, in listing order; nothing when a file has no track (it is
// no MIDI file, cannot be read or is empty) or the folder cannot be listed.
std::optional<std::vector<Track>> readFolder(const std::string& path)
{
    const QDir folder(QString::fromStdString(path));
    if (path.empty() || !folder.exists()) {
        return std::nullopt;
    }
    std::vector<Track> tracks;
    // Unsorted leaves the order to the file system, which matters to the chord reader: its windows
    // run on from one file into the next.
    const QFileInfoList files = folder.entryInfoList(QDir::Files, QDir::Unsorted);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        const MIDIFile midi(file);
        const MIDITrack* found = nullptr;
        for (const MIDIChunk* chunk : midi.chunks()) {
            // A failed cast resets found to null, so it is set after the loop only if a track was
            // met.
            if ((found = dynamic_cast<const MIDITrack*>(chunk))) {
                break;
            }
        }
        if (!found) {
            return std::nullopt;
        }
        Track track;
        for (int i = 0; i < found->events(); ++i) {
            const MIDITrackEvent event = found->event(i);
            const auto* message = dynamic_cast<const MIDIEvent*>(event.event());
            if (!message) {
                continue; // meta and system-exclusive events, delta time and all
            }
            const Message::Kind kind =
                message->isKeyOn() ? Message::KeyOn : message->isKeyOff() ? Message::KeyOff : Message::Other;
            // Deltas are 28-bit quantities at most.
            track.push_back({kind, int(std::min<quint32>(event.deltaTime(), 0x0FFFFFFF)), message->data1()});
        }
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// Samples from one sequence of rows: a window of the four rows before each row from the second on.
// With startsEmpty, the first row is a sample too, after a window of zeros.
void addSamples(const std::vector<std::vector<float>>& rows, size_t width, bool startsEmpty,
                std::vector<float>& inputs, std::vector<float>& targets, int64_t& samples)
{
    // The window keeps a constant size of kContextRows rows, oldest first. Rows a, b, c give the
    // samples 0 0 0 a to b and 0 0 a b to c; startsEmpty puts 0 0 0 0 to a before them.
    std::vector<float> window(kContextRows * width, 0.0f);
    auto add = [&](const std::vector<float>& target) {
        inputs.insert(inputs.end(), window.begin(), window.end());
        targets.insert(targets.end(), target.begin(), target.end());
        ++samples;
    };
    if (rows.empty()) {
        return;
    }
    if (startsEmpty) {
        add(rows[0]);
    }
    for (size_t k = 0; k + 1 < rows.size(); ++k) {
        // Dropping the oldest row before appending row k keeps the size, which the view in
        // toDataset relies on.
        window.erase(window.begin(), window.begin() + long(width));
        window.insert(window.end(), rows[k].begin(), rows[k].end());
        add(rows[k + 1]);
    }
}

Dataset toDataset(const std::vector<float>& inputs, const std::vector<float>& targets, int64_t samples,
                  int64_t width, at::ScalarType inputType, at::ScalarType targetType)
{
    // Stops here because there are no rows to shape; callers get the same result as for an
    // unreadable folder.
    if (samples == 0) {
        return Dataset();
    }
    return Dataset(at::tensor(inputs, at::kFloat).view({samples, kContextRows, width}).to(inputType),
                   at::tensor(targets, at::kFloat).view({samples, width}).to(targetType));
}

} // namespace

const std::vector<int>& chordClasses()
{
    static const std::vector<int> classes = {12, 2, 4, 1921};
    return classes;
}

const std::vector<int>& phraseClasses()
{
    static const std::vector<int> classes = {3, 8, 961, 88, 3};
    return classes;
}

const std::vector<int>& durationClasses()
{
    static const std::vector<int> classes = {721};
    return classes;
}

// Expects four pitch classes from 0 to 11 in ascending order and returns the voicing's lowest
// note, a flag for a step of 4 above it, the rotation and the highest pitch class. {0, 4, 7, 7}
// spells as 0, 4, 7 with rotation 0 and gives {0, 1, 0, 7}. {0, 4, 7, 10} spells as 10, 0, 4, 7,
// so the rotation is 1, the voicing starts 4, 7 and the row is {4, 0, 1, 10}.
std::array<int, 4> chordRow(const std::array<int, 4>& c)
{
    // Letters A … G and the pitch classes spelled with each; a pitch class takes the first letter that holds it.
    static const std::vector<std::vector<int>> letters = {{8, 9}, {10, 11}, {0, 1}, {2}, {3, 4}, {5, 6}, {7}};
    auto letterOf = [](int pitchClass) {
        for (size_t letter = 0; letter < letters.size(); ++letter) {
            const auto& classes = letters[letter];
            if (std::find(classes.begin(), classes.end(), pitchClass) != classes.end()) {
                return int(letter);
            }
        }
        // Not reached for 0 to 11, since the table holds all twelve.
        return int(letters.size());
    };
    std::vector<std::pair<int, int>> spelled; // (letter, pitch class), each pitch class once
    for (int pitchClass : c) {
        const bool seen = std::any_of(spelled.begin(), spelled.end(),
                                      [&](const std::pair<int, int>& p) { return p.second == pitchClass; });
        if (!seen) {
            spelled.push_back({letterOf(pitchClass), pitchClass});
        }
    }
    // Stable, so two pitch classes under one letter, such as 8 and 9, stay in ascending order.
    std::stable_sort(spelled.begin(), spelled.end(),
                     [](const std::pair<int, int>& a, const std::pair<int, int>& b) { return a.first < b.first; });
    int rotation = 0;
    // Ends without a bounds test because c[0] was itself put into spelled; the result is at most
    // 3.
    while (spelled[size_t(rotation)].second != c[0]) {
        ++rotation;
    }
    std::array<int, 4> voicing{};
    int next = 0;
    for (int i = rotation; i < 4; ++i) {
        voicing[size_t(next++)] = c[size_t(i)];
    }
    for (int i = 0; i < rotation; ++i) {
        // Wrapped notes go up an octave to stay above the others. {2, 8, 9, 10} has rotation 3, so
        // the voicing starts 10, 14 and the step of 4 is found across the wrap.
        voicing[size_t(next++)] = c[size_t(i)] + 12;
    }
    voicing[3] = voicing[0] + 12;
    const int major = voicing[1] - voicing[0] == 4 ? 1 : 0;
    return {voicing[0], major, rotation, c[3]};
}

Dataset build_chords_dataset(const std::string& path)
{
    const std::optional<std::vector<Track>> tracks = readFolder(path);
    if (!tracks) {
        return Dataset();
    }
    std::vector<std::vector<float>> rows;
    // Slots and count live outside the track loop, so a chord can continue from one track into the
    // next.
    std::array<int, 4> slots{};
    int count = 0;
    // The chord in the slots closes at the first channel event with a delta after it, or after four keys.
    for (const Track& track : *tracks) {
        for (const Message& message : track) {
            // Tested before the message is stored, so the key that closes a chord opens the next
            // one, and count is below 4 whenever it serves as an index.
            if (message.delta != 0 || count == 4) {
                std::array<int, 4> sorted = slots;
                // chordRow takes c[0] as the lowest pitch class, so the order of the key presses
                // is dropped here.
                std::sort(sorted.begin(), sorted.end());
                const std::array<int, 4> row = chordRow(sorted);
                rows.push_back({float(row[0]), float(row[1]), float(row[2]), float(row[3])});
                slots = {};
                count = 0;
            }
            if (message.kind == Message::KeyOn) {
                slots[size_t(count++)] = message.key % 12;
            }
        }
    }
    std::vector<float> inputs, targets;
    int64_t samples = 0;
    addSamples(rows, kChordFeatures, /*startsEmpty=*/true, inputs, targets, samples);
    return toDataset(inputs, targets, samples, kChordFeatures, at::kFloat, at::kInt);
}

// A phrase is a run of keys moving in one direction, and a step in another direction turns it into
// a row of direction, count, time, first key and contour. Keys 60, 62, 64, 62 with a key-off of
// delta 10 after each give {1, 2, 29, 62, 0} when the last key arrives: three timed key-offs less
// one, 30 ticks less one.
Dataset build_phrases_dataset(const std::string& path)
{
    const std::optional<std::vector<Track>> tracks = readFolder(path);
    if (!tracks) {
        return Dataset();
    }
    std::vector<float> inputs, targets;
    int64_t samples = 0;
    for (const Track& track : *tracks) {
        std::vector<std::vector<float>> rows;
        std::optional<int> previous, direction, firstKey;
        int count = -1;
        int time = -1;
        for (const Message& message : track) {
            if (message.kind == Message::KeyOff && message.delta != 0) {
                ++count;
                time += message.delta;
            }
            if (message.kind != Message::KeyOn) {
                continue;
            }
            if (!previous) {
                previous = message.key;
                continue;
            }
            // The key before the first step only serves as previous, so the phrase's first key is
            // the one that step arrives at.
            if (!firstKey) {
                firstKey = message.key;
            }
            const int step = sign(message.key - *previous);
            bool closed = false;
            if (direction && *direction != step) {
                // Compares with the first key of the phrase two rows back, not the preceding one;
                // the first two rows of a track have none and get 0.
                const int contour = rows.size() >= 2 ? sign(*firstKey - int(rows[rows.size() - 2][3])) : 0;
                rows.push_back({float(*direction), float(count), float(time), float(*firstKey), float(contour)});
                direction.reset();
                firstKey.reset();
                count = -1;
                time = -1;
                closed = true;
            }
            // The step that ends a phrase does not set the direction of the next; that waits for
            // the following key, with the closing key as its starting point.
            if (!closed && !direction) {
                direction = step;
            }
            previous = message.key;
        }
        // Marks where this track's samples begin, so that the shift below touches each target
        // once. The inputs keep directions of -1, 0 and 1.
        const int64_t before = samples;
        addSamples(rows, kPhraseFeatures, /*startsEmpty=*/false, inputs, targets, samples);
        // Targets name classes: falling, level, rising become 0, 1, 2.
        for (int64_t s = before; s < samples; ++s) {
            targets[size_t(s * kPhraseFeatures)] += 1.0f;
        }
    }
    return toDataset(inputs, targets, samples, kPhraseFeatures, at::kFloat, at::kFloat);
}

// Collects nonzero deltas as lengths, track by track. Key-on 0, key-on 120, key-off 240, key-on
// 60, key-off 120 gives the rows 120, 240, 120: the 60 follows a timed key-off and is a rest.
Dataset build_times_dataset(const std::string& path)
{
    const std::optional<std::vector<Track>> tracks = readFolder(path);
    if (!tracks) {
        return Dataset();
    }
    std::vector<float> inputs, targets;
    int64_t samples = 0;
    for (const Track& track : *tracks) {
        // The first key-on, and the first after each timed key-off, is a rest: its delta is not a length.
        std::vector<std::vector<float>> rows;
        bool skip = true;
        for (const Message& message : track) {
            if (message.kind == Message::KeyOn) {
                if (skip) {
                    skip = false;
                } else if (message.delta != 0) {
                    rows.push_back({float(message.delta)});
                }
            } else if (message.kind == Message::KeyOff && message.delta != 0) {
                // A key-off with delta 0 changes nothing, so releasing several keys together
                // counts as one length.
                rows.push_back({float(message.delta)});
                skip = true;
            }
        }
        addSamples(rows, kDurationFeatures, /*startsEmpty=*/false, inputs, targets, samples);
    }
    return toDataset(inputs, targets, samples, kDurationFeatures, at::kInt, at::kInt);
}

// Walks both lists once, with next and carried living across chords. Chord lengths 10 and 10 with
// phrase times 6, 8, 6 give the groups 6, 4 and 4, 6: the 8 is cut at the first chord's end. Each
// chord gets an entry, with a group of zero rows once the phrases run out.
std::vector<std::pair<at::Tensor, at::Tensor>> phrases_by_chord(const std::vector<at::Tensor>& chords,
                                                                const at::Tensor& phrases)
{
    std::vector<std::pair<at::Tensor, at::Tensor>> result;
    const bool havePhrases = phrases.defined() && phrases.dim() == 2 && phrases.size(1) == kPhraseFeatures;
    // Phrases of the wrong shape count as none, so the chords still come back.
    const at::Tensor rows = havePhrases ? phrases.cpu().to(at::kFloat) : at::zeros({0, kPhraseFeatures});
    int64_t next = 0;
    float carried = -1.0f; // what is left of a row cut at the previous chord's end; −1 when none
    for (const at::Tensor& chordTensor : chords) {
        const at::Tensor chord = chordTensor.cpu().clone();
        // The fourth value is the chord's length; a chord with fewer values gets 0 and takes no
        // phrases.
        const float length = chord.numel() >= 4 ? chord.reshape({-1})[3].item<float>() : 0.0f;
        std::vector<at::Tensor> group;
        float sum = 0.0f;
        while (length > 0 && sum < length && next < rows.size(0)) {
            // Cloned because row[2] is overwritten below, and rows may share its memory with the
            // caller's tensor.
            at::Tensor row = rows[next].clone();
            if (carried >= 0) {
                row[2] = carried;
            }
            const float time = row[2].item<float>();
            sum += time;
            // Strictly greater: a phrase that ends exactly with the chord is used up and leaves
            // nothing to carry.
            if (sum > length) {
                // Cut at the chord's end; the rest of the row opens the next chord.
                row[2] = time - (sum - length);
                // next stays put, so the following chord reads the same row again with this
                // remainder as its time. A long phrase can be cut several times this way.
                carried = sum - length;
            } else {
                carried = -1.0f;
                ++next;
            }
            group.push_back(row);
        }
        result.emplace_back(chord, group.empty() ? at::zeros({0, kPhraseFeatures}) : at::stack(group, 0));
    }
    return result;
}

} // namespace DidadUdude
