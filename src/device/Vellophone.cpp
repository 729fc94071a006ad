/*
 * Supplies the defaults for devices without the optional features. Here resume() drops into and
 * starts at offset, passing 0 as the current byte offset.
 */
#include "device/Vellophone.h"

Vellophone::Vellophone()
    : QObject(nullptr)
{
}

Vellophone::~Vellophone() = default;

void Vellophone::setOPLLPatchset(OPLL::Type) {}

bool Vellophone::uploadPCM(const QByteArray&) { return false; }

long Vellophone::lateRenders() const { return 0; }

void Vellophone::resume(const QByteArray& vgm, const Vellophone_Studio::Profile& profile, int offset, int,
                        bool positionOnly)
{
    play(vgm, profile, offset, 0, positionOnly);
}
