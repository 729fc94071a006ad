#include "device/Vellophone.h"

Vellophone::Vellophone()
    : QObject(nullptr)
{
}

Vellophone::~Vellophone() = default;
