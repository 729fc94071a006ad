#pragma once

#include "model/NetworkModel.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <vector>

class QThread;

namespace SongmakerTest {

// One track event: delta time in ticks and the raw bytes of its message.
struct Event {
    int delta;
    QByteArray bytes;
};

Event keyOn(int delta, int key, int velocity = 100);
Event keyOff(int delta, int key);
Event controlChange(int delta, int controller, int value);
Event trackName(int delta, const char* name);

// A format-1 file of one track at the given division.
QByteArray midiFile(const std::vector<Event>& events, int division = 480);

// Single notes in a row, each a key-on at delta 0 and its key-off after the note's length.
std::vector<Event> melody(const std::vector<int>& keys, const std::vector<int>& lengths);

// A folder of files, written in the order given.
class Folder
{
public:
    Folder();
    void add(const QString& name, const QByteArray& bytes);
    std::string path() const;

private:
    QTemporaryDir dir_;
};

// A network of the given input width, classes and hidden sizes with standard-normal parameters.
DidadUdude::Model randomModel(int inputWidth, const std::vector<int>& classes, const std::vector<int>& sizes);

// Runs the Qt event loop until the thread has ended (true) or the timeout has passed (false).
bool waitForEnd(QThread& thread, int timeoutMs = 120000);

} // namespace SongmakerTest
