#pragma once

#include "songmaker/GenerationWorker.h"

#include <utility>

namespace DidadUdude {

// The melody stage's arguments: one (chord, phrase rows) pair per chord in song order, and the note lengths.
struct GeneratingNotesArgs {
    std::vector<std::pair<at::Tensor, at::Tensor>> chordPhrases;
    at::Tensor noteDurations;

    GeneratingNotesArgs() = default;
    GeneratingNotesArgs(std::vector<std::pair<at::Tensor, at::Tensor>> chordPhrases, at::Tensor noteDurations);
    GeneratingNotesArgs(const GeneratingNotesArgs&) = default;
    GeneratingNotesArgs& operator=(GeneratingNotesArgs&&) = default;
};

// Builds the melody as a walk over the tones of the sounding chord, steered by the phrases and timed by
// the durations. No network is consulted.
class NoteGenerationWorker : public GenerationWorker
{
    Q_OBJECT

public:
    using Result = at::Tensor;

    // Melody keys are folded into this range, whatever the walk makes of its octave steps.
    static constexpr int kLowestKey = 24;
    static constexpr int kHighestKey = 108;

    NoteGenerationWorker(int device, QObject* parent);

    // Records references to the arguments, which stay alive and unchanged until the run ends.
    void doGenerateNotes(const GeneratingNotesArgs& args);

    // [M, 2] integer rows: key, length in ticks; the notes follow one another without gaps.
    at::Tensor generate_notes(const std::vector<std::pair<at::Tensor, at::Tensor>>& chordPhrases,
                              const at::Tensor& noteDurations);

    // The tones a melody note may land on over a chord [root, major, rotation, …], lowest first.
    static std::vector<int> chordTones(int root, bool major, int rotation);

Q_SIGNALS:
    void progressUpdated(int progress); // never emitted
    void finished(at::Tensor result);

protected:
    void run() override;

private:
    const std::vector<std::pair<at::Tensor, at::Tensor>>* _chordPhrases = nullptr;
    const at::Tensor* _noteDurations = nullptr;
};

} // namespace DidadUdude
