#pragma once

// The songmaker's networks as stored documents: what a model file holds under "chords", "phrases" and
// "durations", checked before a model read from a file is used, and the model file itself.

#include "model/NetworkModel.h"

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

#include <optional>
#include <string>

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

// The songmaker window's choices as a model file keeps them (the bar count, the backend and the Retrain box
// are not kept). Read back, a field the file does not hold, or holds as another type, is empty.
struct ModelFileFields {
    std::optional<QString> octaves;
    std::optional<QString> progressionSet;
    std::optional<bool> major;
    std::optional<QString> melodySet;
    std::optional<QString> drumTrack;
    std::optional<int> trainingLevel;
};

// A model file: the three networks and the choices they were trained for. Read back, a network the file
// does not hold, or holds as another type, is empty.
struct ModelFile {
    std::optional<Model> chords;
    std::optional<Model> phrases;
    std::optional<Model> durations;
    ModelFileFields fields;
};

// Largest model file read: far above any network of the program.
constexpr qint64 kMaxModelFileBytes = qint64(256) << 20;

// Appends the file's four entries to an open document: each network's CPU copy (so the file does not depend
// on the backend it was trained on), then the fields. An empty network or field is written as the empty
// model, the empty text, major, level 0.
void appendModelFile(bson_t* document, const ModelFile& file);
QByteArray encodeModelFile(const ModelFile& file);
// Replaces the file at path with the document, whole or not at all. False when it could not, with the reason
// in reason (when given).
bool writeModelFile(const QString& path, const QByteArray& document, QString* reason = nullptr);

// Reads a model-file document. Keys are found only in the order they are written: one forward cursor, so a
// key missing leaves every later one unread. Every network found is checked before anything is returned;
// false, with why in reason (when given), when one is not usable; file is then left as it was.
bool decodeModelFile(const bson_t& document, ModelFile& file, std::string* reason = nullptr);
// The same for the first document of the file at path (bytes after it are not read). Refuses files larger
// than kMaxModelFileBytes and documents nested too deep to walk safely.
bool readModelFile(const QString& path, ModelFile& file, std::string* reason = nullptr);

// The first document of a model file, its own bytes, checked whole before anything reads it: throws
// ModelRefused when the file is not a regular file, is larger than kMaxModelFileBytes, cannot be read,
// does not begin with one complete document or holds one that is damaged or nested too deeply. Nothing
// after the first document is read.
QByteArray readModelDocument(const QString& path);

} // namespace DidadUdude
