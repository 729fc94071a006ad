/*
 * Builds the inputs of the songmaker's tests and the process they run in. The event helpers pair a
 * delta with raw MIDI bytes, melody() chains them, and midiFile() packs the list into a one-track
 * file that a Folder can write to disk. Random models draw from ATen's global generator, so a test
 * that needs repeatable weights must seed it first. A static object creates the application and
 * loads the resources during static initialisation.
 */
#include "songmaker/support/SongmakerTestSupport.h"

#include "resources/VelloResources.h"

#include <ATen/ATen.h>
#include <ATen/Parallel.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>

namespace SongmakerTest {

namespace {

// Writes a MIDI variable-length quantity: seven bits per byte, highest group first, with the top
// bit set on all but the last. 480 splits into 0x60 and 3 and is written as 83 60; 0 still gives
// one byte.
void appendQuantity(QByteArray& bytes, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = uint8_t(value & 0x7F);
        value >>= 7;
    } while (value);
    while (count > 1) {
        bytes.append(char(groups[--count] | 0x80));
    }
    bytes.append(char(groups[0]));
}

void appendBigEndian(QByteArray& bytes, uint32_t value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8) {
        bytes.append(char((value >> shift) & 0xFF));
    }
}

// Every test program of this folder gets an application object (queued signals need its event loop) and
// the embedded files.
struct Application {
    Application()
    {
        // QCoreApplication keeps referring to argc and argv, so they are static and outlive this
        // constructor.
        static int argc = 1;
        static char name[] = "songmaker_test";
        static char* argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        VelloResources::init();
        // As the workers do on their threads: tests that call their functions directly run on this one.
        at::set_num_threads(1);
    }
    QCoreApplication* application;
};
const Application theApplication;

} // namespace

namespace {

Event message(int delta, int status, int data1, int data2)
{
    QByteArray bytes;
    bytes.append(char(status));
    bytes.append(char(data1));
    bytes.append(char(data2));
    return {delta, bytes};
}

} // namespace

Event keyOn(int delta, int key, int velocity)
{
    return message(delta, 0x90, key, velocity);
}

Event keyOff(int delta, int key)
{
    return message(delta, 0x80, key, 64);
}

Event controlChange(int delta, int controller, int value)
{
    return message(delta, 0xB0, controller, value);
}

Event trackName(int delta, const char* name)
{
    QByteArray bytes("\xFF\x03", 2);
    // The length is written as a single byte, so the name must stay below 128 characters.
    bytes.append(char(qstrlen(name)));
    bytes.append(name);
    return {delta, bytes};
}

QByteArray midiFile(const std::vector<Event>& events, int division)
{
    QByteArray track;
    for (const Event& event : events) {
        appendQuantity(track, uint32_t(event.delta));
        track.append(event.bytes);
    }
    // End of track after a delta of 0. The explicit 4 is needed because the literal starts with a
    // zero byte, and the track must be complete before its size is written below.
    track.append(QByteArray("\x00\xFF\x2F\x00", 4));
    QByteArray file("MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, uint32_t(division), 2);
    file.append("MTrk");
    appendBigEndian(file, uint32_t(track.size()), 4);
    file.append(track);
    return file;
}

// Each key-off carries the note's length as its delta, so notes follow without gaps. Lengths
// repeat in turn: three keys with {240, 480} last 240, 480 and 240. With any keys, lengths must
// not be empty.
std::vector<Event> melody(const std::vector<int>& keys, const std::vector<int>& lengths)
{
    std::vector<Event> events;
    for (size_t i = 0; i < keys.size(); ++i) {
        events.push_back(keyOn(0, keys[i]));
        events.push_back(keyOff(lengths[i % lengths.size()], keys[i]));
    }
    return events;
}

Folder::Folder() = default;

void Folder::add(const QString& name, const QByteArray& bytes)
{
    QFile file(QDir(dir_.path()).filePath(name));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
    }
}

std::string Folder::path() const
{
    return dir_.path().toStdString();
}

// Needs at least one hidden size, as sizes[0] is read unconditionally.
DidadUdude::Model randomModel(int inputWidth, const std::vector<int>& classes, const std::vector<int>& sizes)
{
    const int64_t heads = int64_t(classes.size());
    DidadUdude::Model model;
    model.W1 = {at::randn({heads, inputWidth, sizes[0]})};
    model.b1 = {at::randn({heads, sizes[0]})};
    for (size_t l = 0; l + 1 < sizes.size(); ++l) {
        model.W.push_back(at::randn({heads, sizes[l], sizes[l + 1]}));
        model.b.push_back(at::randn({heads, sizes[l + 1]}));
    }
    for (int count : classes) {
        model.W2.push_back(at::randn({sizes.back(), count}));
        model.b2.push_back(at::randn({count}));
    }
    model.classes = {at::tensor(classes, at::kInt)};
    model.layerSizes = {at::tensor(sizes, at::kInt)};
    return model;
}

bool waitForEnd(QThread& thread, int timeoutMs)
{
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    // Connected before isFinished() is asked, so a thread that ends in between is not missed: the
    // queued exit waits until the loop runs.
    QObject::connect(&thread, &QThread::finished, &loop, [&loop] { loop.exit(0); }, Qt::QueuedConnection);
    bool ended = thread.isFinished();
    if (!ended) {
        timeout.start(timeoutMs);
        ended = loop.exec() == 0;
    }
    // A timeout changes only the result; this still blocks until the thread has ended.
    thread.wait();
    // Deliver what the thread queued before it ended.
    QCoreApplication::processEvents();
    return ended;
}

} // namespace SongmakerTest
