#pragma once

// The large project the main window's benchmarks work on: 64 patterns of 16 channels with 1,000 notes each
// (about 1 M notes), every pattern placed once in the song.

#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Playlist.h"
#include "model/Project.h"
#include "model/Track.h"

namespace bench {

constexpr int kPatterns = 64;
constexpr int kChannels = 16;
constexpr int kNotesPerTrack = 1000;

inline void fillLargeProject(Project& project)
{
    while (project.channelCount() < kChannels)
        project.addChannel();
    for (int p = 0; p < kPatterns; ++p) {
        Pattern* pattern = project.getPattern(p);
        for (int c = 0; c < kChannels; ++c) {
            Track* track = pattern->getTrack(c);
            for (int n = 0; n < kNotesPerTrack; ++n)
                track->addItem(float(n) * 0.25f, Note(48 + (n + c) % 36, 0.25f, 100));
        }
        project.playlist().addItem(float(p) * 250.0f, p);
    }
}

} // namespace bench
