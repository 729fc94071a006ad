#include "device/EmuEngine.h"

EmuEngine::~EmuEngine() = default;
