#include "model/OPM.h"

#include "model/BoundedRead.h"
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

// The whole text of a bank, or nothing for a file the readers refuse.
QByteArray readBankText(const QString& path, bool& ok)
{
    ok = false;
    // Only a regular file: a pipe or a device could block or never end.
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile() || info.size() > OPM::kMaxTextBytes) {
        return QByteArray();
    }
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    // Read at once and bounded, even if the file grows after the check.
    QByteArray text = readBounded(input, OPM::kMaxTextBytes);
    if (text.size() > OPM::kMaxTextBytes) {
        return QByteArray();
    }
    ok = true;
    return text;
}

// Lines cut from the text in place, trimmed: a device's readLine allocates a large buffer per line.
class LineReader
{
public:
    explicit LineReader(const QByteArray& text)
        : m_text(text)
    {
        // Editors on some systems begin a UTF-8 file with a byte order mark; it is not part of the first line.
        if (text.startsWith("\xEF\xBB\xBF")) {
            m_position = 3;
        }
    }

    bool atEnd() const { return m_position >= m_text.size(); }

    QString next()
    {
        if (atEnd()) {
            return QString();
        }
        qsizetype end = m_text.indexOf('\n', m_position);
        if (end < 0) {
            end = m_text.size();
        }
        const QString line = QString::fromUtf8(m_text.constData() + m_position, end - m_position).trimmed();
        m_position = end + 1;
        return line;
    }

private:
    const QByteArray& m_text;
    qsizetype m_position = 0;
};

bool skipped(const QString& line)
{
    return line.isEmpty() || line.startsWith(QLatin1String("//"));
}

// The header's name with the white space that separates it from the tag.
QString listedName(const QString& header)
{
    static const QRegularExpression whiteSpace("\\s+");
    const int gap = header.indexOf(whiteSpace);
    return gap < 0 ? header : header.mid(gap);
}

// The fields the list reader takes: CH up to PMS, an operator line up to AMS-EN.
constexpr int kChannelFields = 6;
constexpr int kOperatorFields = 12;

} // namespace

std::map<std::string, FMChannelSettings> OPM::parseOPM(const QString& path)
{
    bool ok = false;
    const QByteArray text = readBankText(path, ok);
    if (!ok) {
        return {};
    }
    return parseOPMText(text);
}

QList<OPM::NamedPatch> OPM::readPatchList(const QString& path)
{
    bool ok = false;
    const QByteArray text = readBankText(path, ok);
    if (!ok) {
        return {};
    }
    return readPatchListText(text);
}

QList<OPM::NamedPatch> OPM::readPatchListText(const QByteArray& text)
{
    QList<NamedPatch> patches;
    if (text.size() > kMaxTextBytes) {
        return patches;
    }
    LineReader lines(text);
    QString pending;
    while (!pending.isEmpty() || !lines.atEnd()) {
        QString header = pending.isEmpty() ? lines.next() : pending;
        pending.clear();
        if (skipped(header)) {
            continue;
        }
        // LFO, CH, M1, C1, M2, C2: a line that starts the next patch ends this one early.
        QStringList block[kBlockLines];
        int read = 0;
        while (read < kBlockLines && !lines.atEnd()) {
            const QString line = lines.next();
            if (skipped(line)) {
                continue;
            }
            if (line.startsWith(QLatin1Char('@'))) {
                pending = line;
                break;
            }
            block[read++] = fields(line);
        }
        if (read < kBlockLines || block[1].size() < kChannelFields) {
            continue;
        }
        bool complete = true;
        for (int op = 0; op < FMChannelSettings::kOperatorCount; ++op) {
            complete = complete && block[2 + op].size() >= kOperatorFields;
        }
        if (!complete) {
            continue;
        }
        NamedPatch named{listedName(header), FMChannelSettings()};
        readChannelLine(block[1], named.patch);
        for (int op = 0; op < FMChannelSettings::kOperatorCount; ++op) {
            readOperatorLine(block[2 + op], named.patch.operators()[op]);
        }
        LoadCheck::settings(named.patch);
        patches.append(named);
    }
    return patches;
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
