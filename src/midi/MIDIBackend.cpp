/*
 * Gives the backend interface its one out-of-line destructor definition.
 */
#include "midi/MIDIBackend.h"

MIDIBackend::~MIDIBackend() = default;
