#include "device/AudioBackend.h"

AudioBackend::~AudioBackend() = default;
