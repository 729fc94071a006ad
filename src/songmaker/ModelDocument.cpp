#include "songmaker/ModelDocument.h"

#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "songmaker/Datasets.h"

#include <QFileInfo>

#include <string>
#include <utility>

namespace DidadUdude {

namespace {

// Checked without recursion before anything walks the document: deep nesting must not reach the stack.
void checkFraming(const bson_t* document)
{
    if (const char* problem = BSONFrame::problem(document)) {
        throw ModelRefused{problem == BSONFrame::kTooDeep ? "nested too deeply" : "damaged"};
    }
}

} // namespace

NetworkShape chordsNetwork()
{
    return {kContextRows * kChordFeatures, chordClasses()};
}

NetworkShape phrasesNetwork()
{
    return {kContextRows * kPhraseFeatures, phraseClasses()};
}

NetworkShape durationsNetwork()
{
    return {kContextRows * kDurationFeatures, durationClasses()};
}

QByteArray encodeModel(const Model& model)
{
    bson_t document;
    bson_init(&document);
    BSON::fromModel(&document, model.cpu());
    const QByteArray bytes(reinterpret_cast<const char*>(bson_get_data(&document)), int(document.len));
    bson_destroy(&document);
    return bytes;
}

Model decodeModel(bson_iter_t& document, const NetworkShape& shape)
{
    Model model = BSON::toModel(document, shape.inputWidth);
    if (isEmpty(model)) {
        return model;
    }
    std::string problem = modelProblem(model, shape);
    if (!problem.empty()) {
        throw ModelRefused{std::move(problem)};
    }
    return model;
}

Model decodeModel(const QByteArray& document, const NetworkShape& shape)
{
    bson_t stored;
    if (!bson_init_static(&stored, reinterpret_cast<const uint8_t*>(document.constData()), size_t(document.size()))) {
        throw ModelRefused{"not a document"};
    }
    checkFraming(&stored);
    bson_iter_t cursor;
    if (!bson_iter_init(&cursor, &stored)) {
        throw ModelRefused{"damaged"};
    }
    return decodeModel(cursor, shape);
}

QByteArray readModelFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        throw ModelRefused{"no such file"};
    }
    // A pipe or a device could block or never end.
    if (!info.isFile()) {
        throw ModelRefused{"not a regular file"};
    }
    if (info.size() > kMaxModelFileBytes) {
        throw ModelRefused{"larger than " + std::to_string(kMaxModelFileBytes >> 20) + " MiB"};
    }
    if (!info.isReadable()) {
        throw ModelRefused{"the file cannot be read"};
    }
    QByteArray bytes = BSONFrame::readDocument(path, kMaxModelFileBytes);
    bson_t document;
    if (!BSONFrame::view(bytes, &document)) {
        throw ModelRefused{"not a document"};
    }
    checkFraming(&document);
    return bytes;
}

} // namespace DidadUdude
