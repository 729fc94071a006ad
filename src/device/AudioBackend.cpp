#include "device/AudioBackend.h"

AudioBackend::~AudioBackend() = default;

bool AudioBackend::canPlay(int) const { return true; }
