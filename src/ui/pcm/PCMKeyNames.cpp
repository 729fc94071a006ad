#include "ui/pcm/PCMKeyNames.h"

#include "ui/common/KeyNames.h"

#include <QRegularExpression>

namespace {

constexpr int kHighestKey = 127;

} // namespace

QString pcmKeyToString(int key)
{
    return keyName(key);
}

int pcmStringToKey(const QString& text)
{
    bool isNumber = false;
    const int number = text.toInt(&isNumber, 10);
    if (isNumber) {
        return number >= 0 && number <= kHighestKey ? number : -1;
    }
    // A letter, at most one accidental, then the octave's digits; anything else is no key. The octave is
    // limited to three digits so the sum below cannot overflow before the range check.
    static const QRegularExpression kName(QStringLiteral("^([A-Ga-g])([^0-9]?)(\\d{1,3})$"));
    const QRegularExpressionMatch match = kName.match(text);
    if (!match.hasMatch()) {
        return -1;
    }
    static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    const int semitone = kSemitones[match.captured(1).at(0).toUpper().unicode() - 'A'];
    int key = 12 * match.captured(3).toInt() + semitone;
    const QString accidental = match.captured(2);
    if (accidental == QLatin1String("b") || accidental == QLatin1String("B")) {
        --key;
    } else if (accidental == QLatin1String("#")) {
        ++key;
    }
    return key >= 0 && key <= kHighestKey ? key : -1;
}

QString pcmKeyPattern()
{
    return QStringLiteral("^([A-Ga-g][b|#]?\\d)|\\d+$");
}
