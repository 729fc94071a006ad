// Keeps the audio libraries' own chatter off standard error while they probe the devices.
#ifndef HOST_NOISE_FILTER_H
#define HOST_NOISE_FILTER_H

#include <QByteArray>

// Standard error goes to memory while an instance lives; when it goes, every line but JACK's is written on
// to where standard error went before, so that nothing else printed meanwhile (by another thread, say) is
// lost. JACK clients report a missing server on their own, and that cannot be turned off from outside
// the library.
class HostNoiseFilter
{
public:
    HostNoiseFilter();
    ~HostNoiseFilter();
    HostNoiseFilter(const HostNoiseFilter&) = delete;
    HostNoiseFilter& operator=(const HostNoiseFilter&) = delete;

    // What a JACK client prints when it finds no server (PortAudio's JACK host API and ALSA's JACK device
    // both look for one).
    static bool isJACKNoise(const QByteArray& line);

private:
    void closeDescriptors();

    int _capture = -1;
    int _saved = -1;
};

#endif
