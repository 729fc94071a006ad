// Drops a MIDI file of one track of 200,000 notes, then of 1,000,000 (the most a track holds), onto a
// project as the main window does, and times the undo and the redo of each drop. Undo takes every note
// out of the track again: its time must grow with the notes, not with their square.
// Prints "<n> notes: drop <ms> ms, undo <ms> ms, redo <ms> ms" for both, then the undo time of the larger.
#include "BenchDrop.h"

#include "model/Pattern.h"

#include <QUndoStack>

#include <chrono>
#include <cstdio>
#include <functional>

namespace {

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double undoOfDrop(int notes)
{
    BenchHost host;
    host.project().addChannel();
    const QByteArray file = oneTrackMidi(notes);
    QUndoStack stack;
    const double drop = millisecondsOf([&] { stack.push(dropCommand(&host, file).release()); });
    const qsizetype loaded = host.project().getFrontPattern()->getTrack(1)->items().size();
    const double undo = millisecondsOf([&] { stack.undo(); });
    const double redo = millisecondsOf([&] { stack.redo(); });
    std::printf("%d notes (%lld loaded): drop %.1f ms, undo %.1f ms, redo %.1f ms\n", notes,
                static_cast<long long>(loaded), drop, undo, redo);
    return undo;
}

} // namespace

int main()
{
    undoOfDrop(200000);
    const double undo = undoOfDrop(1000000);
    std::printf("undo of a 1,000,000-note drop: %.1f ms\n", undo);
    return 0;
}
