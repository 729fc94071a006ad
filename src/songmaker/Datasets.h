#pragma once

// Training sets built from folders of MIDI files, and the grouping of generated phrases under chords.
// The songmaker window's members of the same names call these.

#include <ATen/core/Tensor.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace DidadUdude {

// (inputs, targets); both undefined when the folder gives no sample.
using Dataset = std::pair<at::Tensor, at::Tensor>;

// The networks' class counts and context windows (rows × features).
const std::vector<int>& chordClasses();    // {12, 2, 4, 1921}
const std::vector<int>& phraseClasses();   // {3, 8, 961, 88, 3}
const std::vector<int>& durationClasses(); // {721}
constexpr int kContextRows = 4;
constexpr int kChordFeatures = 4;
constexpr int kPhraseFeatures = 5;
constexpr int kDurationFeatures = 1;

// Each chord of the folder's files as [root, major, rotation, top], the four before it as the input.
// inputs float [N, 4, 4], targets int [N, 4]. The context runs on across files.
Dataset build_chords_dataset(const std::string& path);

// Each melodic segment as [direction, count, time, first key, contour] after the four before it in its file.
// inputs float [M, 4, 5] holding the rows as they are; targets float [M, 5] with direction + 1 in column 0.
Dataset build_phrases_dataset(const std::string& path);

// Each note length after the four before it in its file. inputs int [M, 4, 1], targets int [M, 1].
Dataset build_times_dataset(const std::string& path);

// One (chord, phrase rows) pair per chord: the phrase rows, walked on from chord to chord, whose times fill
// the chord's length (column 3). A row that crosses a chord's end is split between the two chords. A chord
// left without rows gets an empty [0, 5] group.
std::vector<std::pair<at::Tensor, at::Tensor>> phrases_by_chord(const std::vector<at::Tensor>& chords,
                                                                const at::Tensor& phrases);

// The chord row of four pitch classes sorted ascending: [root, major, rotation, top].
std::array<int, 4> chordRow(const std::array<int, 4>& sortedPitchClasses);

} // namespace DidadUdude
