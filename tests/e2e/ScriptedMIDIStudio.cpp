// The program as main() builds it, with a stand-in MIDI keyboard in place of PortMidi (no MIDI hardware
// or sequencer exists on the test machine). The keyboard plays what the test appends to a script file:
// one message per line, three hexadecimal bytes "status data1 data2" ("90 3c 64"). The poller thread
// reads new lines as they arrive, exactly as it reads a real device, and writes how far it has read (in
// bytes) to "<script>.read", so that the test knows when the keyboard has played everything it was given.
#include "device/Application.h"
#include "midi/MIDIBackend.h"
#include "midi/MIDIInput.h"
#include "ui/main/MainWindow.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <mutex>

namespace {

class ScriptedKeyboard : public MIDIBackend
{
public:
    explicit ScriptedKeyboard(const QString& script) : script_(script) {}

    int initialize() override { return kNoError; }
    int terminate() override { return kNoError; }
    int countDevices() const override { return 1; }
    DeviceInfo deviceInfo(int device) const override
    {
        DeviceInfo info;
        if (device != 0)
            return info;
        std::lock_guard<std::mutex> lock(mutex_);
        info.name = QStringLiteral("Scripted Keyboard");
        info.input = true;
        info.opened = open_;
        return info;
    }
    int openInput(int device, int) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = device == 0;
        return open_ ? kNoError : kBadDevice;
    }
    int close() override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        return kNoError;
    }
    int read(long* messages, int max) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_)
            return 0;
        QFile file(script_);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(offset_))
            return 0;
        const QByteArray arrived = file.readAll();
        int count = 0;
        qsizetype start = 0;
        // Only whole lines: the test may be half-way through writing one.
        for (qsizetype end = arrived.indexOf('\n'); end >= 0 && count < max; end = arrived.indexOf('\n', start)) {
            const QByteArray line = arrived.mid(start, end - start);
            offset_ += end + 1 - start;
            start = end + 1;
            const QList<QByteArray> bytes = line.trimmed().split(' ');
            if (bytes.size() != 3)
                continue;
            long message = 0;
            for (int i = 0; i < 3; ++i)
                message |= (bytes[i].toLong(nullptr, 16) & 0xFF) << (8 * i);
            messages[count++] = message;
        }
        if (start > 0) {
            QSaveFile progress(script_ + QStringLiteral(".read"));
            if (progress.open(QIODevice::WriteOnly)) {
                progress.write(QByteArray::number(offset_));
                progress.commit();
            }
        }
        return count;
    }
    QString errorText(int error) const override
    {
        return error == kBadDevice ? QStringLiteral("no such device") : QStringLiteral("no error");
    }

private:
    static constexpr int kBadDevice = -1;
    const QString script_;
    mutable std::mutex mutex_;
    bool open_ = false;
    qint64 offset_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <midi-script> [Qt arguments]\n", argv[0]);
        return 2;
    }
    MIDIInput::setBackend(new ScriptedKeyboard(QString::fromLocal8Bit(argv[1])));
    int qtArgc = argc - 1;
    argv[1] = argv[0];
    int result = 0;
    {
        Application application(qtArgc, argv + 1);
        {
            MainWindow window(nullptr, &application);
            QApplication::setStyle(QStringLiteral("fusion"));
            window.show();
            result = application.exec();
        }
    }
    return result;
}
