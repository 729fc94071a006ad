/*
 * Saves a rhythm channel's drum by name, so stored songs do not depend on the enum's numbers.
 * toBSON lets the base class create the document and write its keys, then adds "instrument";
 * fromBSON follows the same order, because keys are looked up forward only.
 */
#include "model/RhythmChannelSettings.h"

#include "model/BSONCursor.h"

QString RhythmChannelSettings::instrumentToString(Instrument instrument)
{
    switch (instrument) {
    case SnareDrum:
        return QStringLiteral("SnareDrum");
    case TomTom:
        return QStringLiteral("TomTom");
    case TopCymbal:
        return QStringLiteral("TopCymbal");
    case HighHat:
        return QStringLiteral("HighHat");
    case BassDrum:
        break;
    }
    return QStringLiteral("BassDrum");
}

RhythmChannelSettings::Instrument RhythmChannelSettings::instrumentFromString(const QString& text)
{
    // Needs the enum values to run without gaps from BassDrum to HighHat: "TomTom" fails at 0 and
    // 1 and matches at 2.
    for (int instrument = BassDrum; instrument <= HighHat; ++instrument) {
        if (text == instrumentToString(static_cast<Instrument>(instrument))) {
            return static_cast<Instrument>(instrument);
        }
    }
    return BassDrum;
}

QString RhythmChannelSettings::type() const
{
    return QStringLiteral("RHYTHM");
}

ChannelSettings* RhythmChannelSettings::copy() const
{
    auto* settings = new RhythmChannelSettings;
    *settings = *this;
    return settings;
}

bson_t* RhythmChannelSettings::toBSON() const
{
    bson_t* document = ChannelSettings::toBSON();
    BSONCursor::appendText(document, "instrument", instrumentToString(m_instrument));
    return document;
}

void RhythmChannelSettings::fromBSON(bson_iter_t& iter)
{
    ChannelSettings::fromBSON(iter);
    BSONCursor cursor(iter);
    QString text;
    // Without a readable name the current drum stays; an unknown name sets BassDrum.
    if (cursor.readText("instrument", text)) {
        m_instrument = instrumentFromString(text);
    }
}
