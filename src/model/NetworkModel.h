#pragma once

// A trained songmaker network and the checks a stored one passes before use. Lives beside the BSON code
// that stores it; built into vello_model_tensors, the only model library that links libtorch.

#include <ATen/core/Tensor.h>

#include <QMetaType>

#include <string>
#include <vector>

namespace DidadUdude {

// A fully connected network with several output heads that share the input and the hidden layer sizes.
// H heads, input width I, hidden sizes L0 … L(n−1), head k with Ck classes:
//   W1 {[H, I, L0]}, b1 {[H, L0]}, W {[H, Ll, L(l+1)]} × (n−1), b {[H, L(l+1)]} × (n−1),
//   W2 {[L(n−1), Ck]} × H, b2 {[Ck]} × H, classes {[H]}, layerSizes {[n]}.
// A plain value: copies share the tensors' data.
struct Model {
    std::vector<at::Tensor> W1;
    std::vector<at::Tensor> b1;
    std::vector<at::Tensor> W;
    std::vector<at::Tensor> b;
    std::vector<at::Tensor> W2;
    std::vector<at::Tensor> b2;
    std::vector<at::Tensor> classes;
    std::vector<at::Tensor> layerSizes;

    Model cpu() const;
    Model cuda() const;
    Model mps() const;

    // Only so that the type can be a Qt meta-type: no two models, not even a model and itself, are equal.
    bool operator==(const Model&) const { return false; }
};

// What a network of the songmaker must look like to be used: its input width and its heads' class counts.
// An empty input width or class list leaves that part unchecked.
struct NetworkShape {
    int inputWidth = 0;
    std::vector<int> classes;
};

// Sizes above this, in any dimension, are refused when a model is read: no network of the program comes near.
constexpr int kMaxModelSize = 4096;

// Empty when the model is usable as a network of that shape, else why not. A model of eight empty lists
// (never trained) is usable in the sense that it holds nothing wrong; isEmpty() tells it apart.
std::string modelProblem(const Model& model, const NetworkShape& shape = {});
bool isEmpty(const Model& model);

// Thrown by the tensor and model readers for what cannot be read as one, with why ("a tensor of
// 1×4096×4096 is too large"), so that whoever shows the refusal can say it; the caller keeps what it had.
struct ModelRefused {
    std::string reason;
};

} // namespace DidadUdude

Q_DECLARE_METATYPE(DidadUdude::Model)
Q_DECLARE_METATYPE(std::vector<at::Tensor>)
Q_DECLARE_METATYPE(at::Tensor)
