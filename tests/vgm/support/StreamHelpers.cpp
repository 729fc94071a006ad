/*
 * Encodes a single item at time 0 into an empty buffer, and adds up how long a run of commands
 * lasts.
 */
#include "vgm/support/StreamHelpers.h"

#include "vgm/support/VgmCommands.h"

#include <string>

namespace vgmtest {

QByteArray encodeNote(VGMStream& stream, const Project& project, Channel::Type type, int channel, const Note& note,
                      const ChannelSettings* settings, bool on)
{
    VGMStream::StreamNoteItem item(0.0f, type, nullptr, note, settings);
    // The constructor takes no physical channel, so it must be set before encoding.
    item.setChannel(channel);
    item.setOn(on);
    QByteArray out;
    stream.encodeNoteItem(project, &item, true, out, nullptr);
    return out;
}

QByteArray encodeSettings(VGMStream& stream, const Project& project, int channel, const ChannelSettings* settings,
                          int velocity)
{
    VGMStream::StreamSettingsItem item(0.0f, channel, settings, velocity);
    QByteArray out;
    stream.encodeSettingsItem(project, &item, out);
    return out;
}

// Works on the text from decode, so counting ends where decoding stops.
long long waitedSamples(const QByteArray& commands)
{
    long long total = 0;
    for (const std::string& command : decode(commands)) {
        auto number = [&](size_t prefix) { return std::stoll(command.substr(prefix)); };
        // Commands that take no time match no branch. A DAC run holds each level for two samples:
        // DACRUN 2 and then WAIT 1 add 4 + 1 = 5.
        if (command.rfind("WAIT ", 0) == 0)
            total += number(5);
        else if (command == "PCMSTEP")
            total += 1;
        else if (command.rfind("PCMTICKS ", 0) == 0)
            total += number(9);
        else if (command.rfind("DACRUN ", 0) == 0)
            total += 2 * number(7);
    }
    return total;
}

} // namespace vgmtest
