// Writes the starting corpus of the model-file fuzz target with the program's own writer: an untrained
// model, a small network checked against no shape, and small networks of the durations and chords shapes.
// The first byte of each file is the target's choice of shape.
//   make_model_seeds <folder>
#include "songmaker/ModelDocument.h"

#include <ATen/ATen.h>

#include <QDir>
#include <QFile>

#include <cstdio>

using namespace DidadUdude;

namespace {

// Random weights for a network of that input width, hidden sizes and heads, laid out as a model holds them.
Model network(int inputWidth, const std::vector<int>& layers, const std::vector<int>& classes)
{
    const int64_t heads = int64_t(classes.size());
    Model model;
    model.W1 = {at::rand({heads, inputWidth, layers.front()})};
    model.b1 = {at::rand({heads, layers.front()})};
    for (size_t l = 0; l + 1 < layers.size(); ++l) {
        model.W.push_back(at::rand({heads, layers[l], layers[l + 1]}));
        model.b.push_back(at::rand({heads, layers[l + 1]}));
    }
    for (int count : classes) {
        model.W2.push_back(at::rand({layers.back(), count}));
        model.b2.push_back(at::rand({count}));
    }
    model.classes = {at::tensor(classes, at::kInt)};
    model.layerSizes = {at::tensor(layers, at::kInt)};
    return model;
}

bool write(const QDir& out, const char* name, char shape, const Model& model)
{
    QFile file(out.filePath(QString::fromLatin1(name)));
    const QByteArray bytes = shape + encodeModel(model);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_model_seeds <folder>\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(".")) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    at::manual_seed(5);
    const NetworkShape durations = durationsNetwork();
    const NetworkShape chords = chordsNetwork();
    return write(out, "untrained", 1, Model()) && write(out, "small", 0, network(3, {4, 5}, {2, 3}))
            && write(out, "durations", 3, network(durations.inputWidth, {2}, durations.classes))
            && write(out, "chords", 1, network(chords.inputWidth, {1}, chords.classes))
        ? 0
        : 1;
}
