/*
 * Supplies the defaults for engines that do not override the optional calls.
 */
#include "device/EmuEngine.h"

EmuEngine::~EmuEngine() = default;

std::unique_ptr<EmuEngine> EmuEngine::createAnother() const { return nullptr; }

long EmuEngine::pcmVoiceNext(int) { return -1; }

void EmuEngine::setFrameLength(int) {}
