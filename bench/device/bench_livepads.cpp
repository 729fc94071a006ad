// The sync of a live drum pad on the profiles whose device mixes live PCM itself: the GUI thread's cost of
// a pad tapped while an earlier pad still rings (its mix is laid over the rest of the mix in the bank,
// under the emulator mutex), against a pad tapped after the last one played out. Two samples of 65535
// bytes (1.49 s), the longest a sample can be, so every layered mix is as long as a live mix gets.
#include "BenchTiming.h"
#include "device/AudioOutput.h"
#include "device/PumpedAudioBackend.h"
#include "device/Vellophone_Emu.h"
#include "model/PCMChannelSettings.h"
#include "model/Project.h"
#include "settings/VellophoneStudio.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kFrames = 1024;
constexpr int kTaps = 200;

QString writeROM(const QTemporaryDir& dir)
{
    constexpr quint32 kLength = 65535;
    QByteArray rom("\x02\x00", 2);
    const quint32 first = 2 + 2 * 6;
    const quint32 second = first + kLength;
    rom.append(reinterpret_cast<const char*>(&first), 4).append("a\0", 2);
    rom.append(reinterpret_cast<const char*>(&second), 4).append("b\0", 2);
    for (int period : {32, 48}) {
        for (quint32 i = 0; i < kLength; ++i)
            rom.append(char((int(i) % period) < period / 2 ? 0xC0 : 0x40));
    }
    const QString path = dir.filePath("pads.rom");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(rom);
    return path;
}

void pump(Vellophone_Emu& device, int buffers)
{
    for (int i = 0; i < buffers; ++i) {
        device.waitUntilReadable(20000);
        PumpedAudioBackend::current()->pump(kFrames);
    }
}

void print(const char* what, const std::vector<double>& ms)
{
    const bench::Figures f = bench::figures(ms);
    std::printf("  %-40s mean %6.3f ms  p99 %6.3f ms  worst %6.3f ms\n", what, f.mean, f.p99, f.worst);
}

// Mean sync of a pad over a ringing pad, in ms, for the profile.
double measure(const char* name, const Vellophone_Studio::Profile& profile, const QString& rom)
{
    using namespace Vellophone_Studio;
    QSettings settings(Organization, Application);
    settings.setValue(IsVellophoneKey, profile.isVellophone());
    settings.setValue(DiscretePCMKey, profile.discretePCM());
    settings.setValue(UsePCMSRAMKey, profile.usePCMSRAM());
    settings.setValue(PCMStrategyKey, pcmStrategyToString(profile.pcmStrategy()));
    settings.sync();

    Project project;
    project.setTempo(120);
    project.setPCMFile(rom);
    project.addChannel();
    project.getChannel(0).setType(Channel::PCM);
    auto* pads = static_cast<PCMChannelSettings*>(project.getChannel(0).settings());
    pads->setSample(60, 0);
    pads->setSample(62, 1);

    PumpedAudioBackend::install();
    auto* device = new Vellophone_Emu(project, 1);
    AudioOutput<short>* output = AudioOutput<short>::instance();
    output->init();
    output->open(output->defaultDevice(), kFrames);
    output->producer(device);
    output->start();

    const auto tap = [&](int key) {
        device->keyOn(project, Channel::PCM, *pads, key, 100);
        const double ms = bench::wallMs([&] { device->sync(); });
        device->keyOff(key);
        device->sync();
        return ms;
    };
    tap(60);
    pump(*device, 2);
    std::vector<double> ringing;
    std::vector<double> alone;
    for (int i = 0; i < kTaps; ++i) {
        // A pad 0.1 s into the last one, then one after everything has played out.
        ringing.push_back(tap(i % 2 == 0 ? 62 : 60));
        pump(*device, 4);
        if (i % 10 == 9) {
            pump(*device, 100);
            alone.push_back(tap(60));
            pump(*device, 4);
        }
    }
    std::printf("%s:\n", name);
    print("pad over a ringing pad (layered mix):", ringing);
    print("pad after the last played out:", alone);

    output->stop();
    output->destroy();
    delete device;
    PumpedAudioBackend::uninstall();
    return bench::figures(ringing).mean;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QTemporaryDir dir;
    const QString rom = writeROM(dir);
    std::printf("live pad sync on the GUI thread, samples of 65535 bytes, tempo 120\n");
    measure("Lumen (inline)", Vellophone_Studio::VellophoneLumenPreset, rom);
    const double genesis = measure("Genesis (sequential)", Vellophone_Studio::GenesisPreset, rom);
    std::printf("pad over a ringing pad, Genesis: mean sync %.3f ms\n", genesis);
    return 0;
}
