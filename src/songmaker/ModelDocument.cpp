#include "songmaker/ModelDocument.h"

#include "model/BSON.h"
#include "model/BSONFrame.h"
#include "songmaker/Datasets.h"

namespace DidadUdude {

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
    if (!modelProblem(model, shape).empty()) {
        throw BSON::DECODE_ERROR;
    }
    return model;
}

Model decodeModel(const QByteArray& document, const NetworkShape& shape)
{
    bson_t stored;
    if (!bson_init_static(&stored, reinterpret_cast<const uint8_t*>(document.constData()), size_t(document.size()))) {
        throw BSON::DECODE_ERROR;
    }
    bson_iter_t cursor;
    if (BSONFrame::problem(&stored) || !bson_iter_init(&cursor, &stored)) {
        throw BSON::DECODE_ERROR;
    }
    return decodeModel(cursor, shape);
}

} // namespace DidadUdude
