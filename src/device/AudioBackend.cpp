/*
 * Supplies the defaults a backend inherits when it cannot tell inputs apart or count underruns.
 */
#include "device/AudioBackend.h"

AudioBackend::~AudioBackend() = default;

bool AudioBackend::canPlay(int) const { return true; }

long AudioBackend::underruns() const { return 0; }
