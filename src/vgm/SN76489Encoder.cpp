/*
 * Turns levels, periods and noise settings into PSG register bytes, each appended to the caller's
 * stream as its own VGM command.
 */
#include "vgm/SN76489Encoder.h"

#include "model/NoiseChannelSettings.h"
#include "vgm/VGMWriter.h"

#include <algorithm>

int SN76489Encoder::attenuation(int v, int e)
{
    // Volume gives a base of 0 to 30 and velocity covers part of the way left to 30: 50 and 50
    // give 15, then 22, halved to 11.
    const int a = int(30.0f * float(100 - v) / 100.0f);
    const int scaled = int(float(a) + float(30 - a) * float(100 - e) / 100.0f);
    return std::clamp(scaled >> 1, 0, kSilent);
}

void SN76489Encoder::writePeriod(QByteArray& out, int voice, int period)
{
    VGMWriter::command(out, VGMWriter::kSn76489, 0x80 | (voice << 5) | (period & 0x0F));
    // This byte names no register and lands in the one latched just before, so nothing may come
    // between the two.
    VGMWriter::command(out, VGMWriter::kSn76489, (period >> 4) & 0x3F);
}

void SN76489Encoder::writeToneAttenuation(QByteArray& out, int voice, int attenuation)
{
    VGMWriter::command(out, VGMWriter::kSn76489, 0x80 | ((voice * 2 + 1) << 4) | (attenuation & 0x0F));
}

void SN76489Encoder::writeNoiseControl(QByteArray& out, const NoiseChannelSettings& settings)
{
    VGMWriter::command(out, VGMWriter::kSn76489,
                       0xE0 | ((int(settings.noiseType()) & 1) << 2) | (int(settings.shiftRate()) & 3));
}

void SN76489Encoder::writeNoiseAttenuation(QByteArray& out, int attenuation)
{
    VGMWriter::command(out, VGMWriter::kSn76489, 0xF0 | (attenuation & 0x0F));
}
