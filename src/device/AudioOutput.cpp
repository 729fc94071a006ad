/*
 * Keeps the PortAudio backend's header out of the template's header, and instantiates the one
 * sample type the template accepts.
 */
#include "device/AudioOutput.h"

#include "device/PortAudioBackend.h"

std::unique_ptr<AudioBackend> makePortAudioBackend() { return std::make_unique<PortAudioBackend>(); }

template class AudioOutput<short>;
