/*
 * Translates the noise type and shift rate to text and back, and compares, copies and stores the
 * settings. The document holds these texts and not the enum numbers, so changing a text here would
 * make stored documents read back as the fallback values.
 */
#include "model/NoiseChannelSettings.h"

#include "model/BSONCursor.h"

QString NoiseChannelSettings::noiseTypeToString(NoiseType noiseType)
{
    switch (noiseType) {
    case PERIODIC:
        return QStringLiteral("PERIODIC");
    case WHITE:
        return QStringLiteral("WHITE");
    }
    // Reached only when the value is none of the enumerators; this text reads back as PERIODIC.
    return QStringLiteral("INVALID");
}

QString NoiseChannelSettings::shiftRateToString(ShiftRate shiftRate)
{
    switch (shiftRate) {
    case RATE_512:
        return QStringLiteral("1/512");
    case RATE_1024:
        return QStringLiteral("1/1024");
    case RATE_2048:
        return QStringLiteral("1/2048");
    }
    return QStringLiteral("INVALID");
}

NoiseChannelSettings::NoiseType NoiseChannelSettings::noiseTypeFromString(const QString& text)
{
    return text == QLatin1String("WHITE") ? WHITE : PERIODIC;
}

NoiseChannelSettings::ShiftRate NoiseChannelSettings::shiftRateFromString(const QString& text)
{
    if (text == QLatin1String("1/1024")) {
        return RATE_1024;
    }
    if (text == QLatin1String("1/2048")) {
        return RATE_2048;
    }
    // "1/512" and any unknown text both end here.
    return RATE_512;
}

bool NoiseChannelSettings::operator==(const NoiseChannelSettings& other) const
{
    return m_noiseType == other.m_noiseType && m_shiftRate == other.m_shiftRate;
}

QString NoiseChannelSettings::type() const
{
    return QStringLiteral("NOISE");
}

ChannelSettings* NoiseChannelSettings::copy() const
{
    auto* settings = new NoiseChannelSettings;
    *settings = *this;
    return settings;
}

bson_t* NoiseChannelSettings::toBSON() const
{
    bson_t* document = ChannelSettings::toBSON();
    // Must follow the base fields: the document then holds two elements named "type", and the
    // reader relies on the channel's own coming first.
    BSONCursor::appendText(document, "type", noiseTypeToString(m_noiseType));
    BSONCursor::appendText(document, "shiftRate", shiftRateToString(m_shiftRate));
    return document;
}

void NoiseChannelSettings::fromBSON(bson_iter_t& iter)
{
    ChannelSettings::fromBSON(iter);
    BSONCursor cursor(iter);
    // The cursor stands past the channel's own "type" by now, so this finds the second one, the noise type.
    QString text;
    if (cursor.readText("type", text)) {
        m_noiseType = noiseTypeFromString(text);
    }
    // When the element is not read, the member keeps its value; an unknown text sets RATE_512
    // instead.
    if (cursor.readText("shiftRate", text)) {
        m_shiftRate = shiftRateFromString(text);
    }
}
