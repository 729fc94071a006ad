#include "device/EmuEngine.h"

EmuEngine::~EmuEngine() = default;

long EmuEngine::pcmVoiceNext(int) { return -1; }

void EmuEngine::setFrameLength(int) {}
