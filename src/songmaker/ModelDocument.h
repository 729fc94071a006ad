#pragma once

// The songmaker's networks as stored documents: what a model file holds under "chords", "phrases" and
// "durations", checked before a model read from a file is used.

#include "model/NetworkModel.h"

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

namespace DidadUdude {

// The three networks of the songmaker: input width (the context window flattened) and class counts.
NetworkShape chordsNetwork();    // 16, {12, 2, 4, 1921}
NetworkShape phrasesNetwork();   // 20, {3, 8, 961, 88, 3}
NetworkShape durationsNetwork(); // 4, {721}

// The model's CPU copy as one BSON document.
QByteArray encodeModel(const Model& model);

// Reads a model document for a network of that shape: the document the cursor stands at the start of, or
// the bytes of one whole document. An untrained model (eight empty lists) reads as the empty model.
// Anything else that is not a usable network of that shape (no BSON, ragged or oversized arrays, shapes
// that do not follow the sizes, values that are not finite) throws ModelRefused with why; the caller then
// keeps what it had.
Model decodeModel(bson_iter_t& document, const NetworkShape& shape);
Model decodeModel(const QByteArray& document, const NetworkShape& shape);

// Model files hold the three networks and the settings they were trained with; none comes near this.
constexpr qint64 kMaxModelFileBytes = qint64(256) << 20;

// The first document of a model file, its own bytes, checked whole before anything reads it: throws
// ModelRefused when the file is not a regular file, is larger than kMaxModelFileBytes, cannot be read,
// does not begin with one complete document or holds one that is damaged or nested too deeply. Nothing
// after the first document is read.
QByteArray readModelFile(const QString& path);

} // namespace DidadUdude
