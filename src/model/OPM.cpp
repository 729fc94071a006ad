#include "model/OPM.h"

#include "model/LoadCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

// The lines of a patch block after its header: LFO, CH, then the four operators.
constexpr int kBlockLines = 6;

QStringList fields(const QString& line)
{
    static const QRegularExpression whiteSpace("\\s+");
    return line.split(whiteSpace, Qt::SkipEmptyParts);
}

// A field that is missing leaves the value as it was; one that is not a decimal number reads as 0.
void readField(const QStringList& line, int position, int& value)
{
    if (position < line.size()) {
        bool ok = false;
        const int number = line[position].toInt(&ok, 10);
        value = ok ? number : 0;
    }
}

QString patchName(const QString& header)
{
    static const QRegularExpression whiteSpace("\\s");
    const int gap = header.indexOf(whiteSpace);
    return gap < 0 ? header : header.mid(gap).trimmed();
}

void readChannelLine(const QStringList& line, FMChannelSettings& patch)
{
    int feedback = patch.algorithm().feedback();
    int algorithm = patch.algorithm().algorithm();
    int ams = patch.lfo().ams();
    int fms = patch.lfo().fms();
    readField(line, 2, feedback);
    readField(line, 3, algorithm);
    readField(line, 4, ams);
    readField(line, 5, fms);
    patch.algorithm().setFeedback(feedback);
    patch.algorithm().setAlgorithm(algorithm);
    patch.lfo().setAMS(ams);
    patch.lfo().setFMS(fms);
}

void readOperatorLine(const QStringList& line, OPNOperatorSettings& op)
{
    OPNEnvelopeSettings& envelope = op.envelopeSettings();
    int ar = envelope.ar(), d1r = envelope.d1r(), d2r = envelope.d2r(), rr = envelope.rr();
    int d1l = envelope.t2l(), tl = envelope.t1l(), mul = op.mul();
    int amsEnable = op.am() ? 1 : 0;
    readField(line, 1, ar);
    readField(line, 2, d1r);
    readField(line, 3, d2r);
    readField(line, 4, rr);
    readField(line, 5, d1l);
    readField(line, 6, tl);
    readField(line, 8, mul);
    readField(line, 11, amsEnable);
    envelope.setAr(ar);
    envelope.setD1r(d1r);
    envelope.setD2r(d2r);
    envelope.setRr(rr);
    envelope.setT2l(d1l);
    envelope.setT1l(tl);
    op.setMul(mul);
    op.setAm(amsEnable != 0);
}

} // namespace

std::map<std::string, FMChannelSettings> OPM::parseOPM(const QString& path)
{
    std::map<std::string, FMChannelSettings> patches;
    // Only a regular file: a pipe or a device could block or never end.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return patches;
    }
    if (info.size() > kMaxTextBytes) {
        return patches;
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        return patches;
    }
    // Read at once and bounded, even if the file grows after the check.
    const QByteArray text = input.read(kMaxTextBytes + 1);
    if (text.size() > kMaxTextBytes) {
        return patches;
    }
    return parseOPMText(text);
}

std::map<std::string, FMChannelSettings> OPM::parseOPMText(const QByteArray& text)
{
    std::map<std::string, FMChannelSettings> patches;
    if (text.size() > kMaxTextBytes) {
        return patches;
    }
    // Lines are cut from the text in place: a device's readLine allocates a large buffer per line.
    qsizetype position = 0;
    auto atEnd = [&] { return position >= text.size(); };
    // A missing line at the end of the file reads as an empty one.
    auto nextLine = [&]() {
        if (atEnd()) {
            return QString();
        }
        qsizetype end = text.indexOf('\n', position);
        if (end < 0) {
            end = text.size();
        }
        const QString line = QString::fromUtf8(text.constData() + position, end - position).trimmed();
        position = end + 1;
        return line;
    };
    // Editors on some systems begin a UTF-8 file with a byte order mark; it is not part of the first line.
    if (text.startsWith("\xEF\xBB\xBF")) {
        position = 3;
    }

    while (!atEnd()) {
        const QString header = nextLine();
        if (header.isEmpty() || header.startsWith("//")) {
            continue;
        }
        FMChannelSettings patch;
        QStringList block[kBlockLines];
        for (QStringList& line : block) {
            line = fields(nextLine());
        }
        readChannelLine(block[1], patch);
        for (int op = 0; op < FMChannelSettings::kOperatorCount; ++op) {
            readOperatorLine(block[2 + op], patch.operators()[op]);
        }
        LoadCheck::settings(patch);
        patches[patchName(header).toUtf8().toStdString()] = patch;
    }
    return patches;
}
