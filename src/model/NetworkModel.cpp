/*
 * Moves a network's tensors between devices and decides whether a network is consistent enough to
 * use. modelProblem works from the sizes to the parameters: it reads the class counts and layer
 * sizes, uses them as the expected dimensions of the weights and biases, and scans the values
 * last. It stops at the first problem, and later steps index and compare on the strength of
 * earlier ones, so the order of the checks matters.
 */
#include "model/NetworkModel.h"

#include <ATen/ATen.h>

namespace DidadUdude {

namespace {

template <typename Convert>
Model converted(const Model& model, const Convert& convert)
{
    auto each = [&](const std::vector<at::Tensor>& tensors) {
        std::vector<at::Tensor> result;
        result.reserve(tensors.size());
        for (const at::Tensor& tensor : tensors) {
            result.push_back(convert(tensor));
        }
        return result;
    };
    // The fields are filled by position, so this order must match the declaration of Model. A list
    // left out at the end would silently be empty in the converted model.
    return Model{each(model.W1), each(model.b1), each(model.W),       each(model.b),
                 each(model.W2), each(model.b2), each(model.classes), each(model.layerSizes)};
}

// Gives "[2, 64, 128]" for a tensor of three dimensions and "[]" for one of none.
std::string shapeText(const at::Tensor& tensor)
{
    std::string text = "[";
    for (int64_t i = 0; i < tensor.dim(); ++i) {
        text += (i ? ", " : "") + std::to_string(tensor.size(i));
    }
    return text + "]";
}

// An undefined tensor matches no shape. Whole size vectors are compared, so the number of
// dimensions must agree too.
bool hasShape(const at::Tensor& tensor, std::initializer_list<int64_t> shape)
{
    return tensor.defined() && tensor.sizes().vec() == std::vector<int64_t>(shape);
}

// The integer a size tensor holds at index i, or -1 when it is not a whole number in range.
int wholeNumber(const at::Tensor& sizes, int64_t i)
{
    const double value = sizes[i].item().toDouble();
    // The negated form also catches NaN, which fails both comparisons. The range is tested before
    // the cast because converting an out-of-range double to int is undefined. 2.5 is refused since
    // int(2.5) is 2, and 4097 since it exceeds the limit.
    if (!(value >= 1 && value <= kMaxModelSize) || value != double(int(value))) {
        return -1;
    }
    return int(value);
}

} // namespace

// Here and in cuda() and mps(), a tensor already on the target device is returned as it is, so the
// result may share its data with this model.
Model Model::cpu() const
{
    return converted(*this, [](const at::Tensor& t) { return t.cpu(); });
}

Model Model::cuda() const
{
    return converted(*this, [](const at::Tensor& t) { return t.cuda(); });
}

Model Model::mps() const
{
    return converted(*this, [](const at::Tensor& t) { return t.to(at::Device("mps")); });
}

// All eight lists must be empty; a partly filled model is not empty and has to pass the checks of
// modelProblem.
bool isEmpty(const Model& model)
{
    return model.W1.empty() && model.b1.empty() && model.W.empty() && model.b.empty() && model.W2.empty() &&
           model.b2.empty() && model.classes.empty() && model.layerSizes.empty();
}

std::string modelProblem(const Model& model, const NetworkShape& shape)
{
    if (isEmpty(model)) {
        return std::string();
    }
    // Each of these lists must hold exactly one tensor, because the code below reads element 0 of
    // them.
    if (model.classes.size() != 1 || model.layerSizes.size() != 1 || model.W1.size() != 1 || model.b1.size() != 1) {
        return "the model is incomplete";
    }
    // Fetched to the CPU once, so that reading the entries one by one needs no device transfer for
    // each.
    const at::Tensor classes = model.classes[0].defined() ? model.classes[0].cpu() : at::Tensor();
    const at::Tensor layerSizes = model.layerSizes[0].defined() ? model.layerSizes[0].cpu() : at::Tensor();
    if (!classes.defined() || classes.dim() != 1 || classes.size(0) < 1 || classes.size(0) > kMaxModelSize) {
        return "the class list is not a list of sizes";
    }
    if (!layerSizes.defined() || layerSizes.dim() != 1 || layerSizes.size(0) < 1 ||
        layerSizes.size(0) > kMaxModelSize) {
        return "the layer sizes are not a list of sizes";
    }
    const int64_t heads = classes.size(0);
    std::vector<int> classCounts;
    std::vector<int> sizes;
    for (int64_t k = 0; k < heads; ++k) {
        classCounts.push_back(wholeNumber(classes, k));
        if (classCounts.back() < 1) {
            return "a class count is not a whole number from 1 to 4096";
        }
    }
    for (int64_t l = 0; l < layerSizes.size(0); ++l) {
        sizes.push_back(wholeNumber(layerSizes, l));
        if (sizes.back() < 1) {
            return "a layer size is not a whole number from 1 to 4096";
        }
    }
    if (!shape.classes.empty() && shape.classes != classCounts) {
        return "the class counts are not those of this network";
    }
    // sizes has at least one entry by now, so this cannot wrap. Layer sizes [64, 32, 16] give 2
    // transitions, and a single layer gives 0, in which case W and b must be empty.
    const size_t transitions = sizes.size() - 1;
    if (model.W.size() != transitions || model.b.size() != transitions || model.W2.size() != size_t(heads) ||
        model.b2.size() != size_t(heads)) {
        return "the number of layers or heads does not match the sizes";
    }
    const at::Tensor& W1 = model.W1[0];
    if (!W1.defined() || W1.dim() != 3 || W1.size(0) != heads || W1.size(1) < 1 || W1.size(1) > kMaxModelSize ||
        W1.size(2) != sizes[0]) {
        return "the first-layer weights have the shape " + (W1.defined() ? shapeText(W1) : std::string("[]"));
    }
    // The input width is not stored separately; it is taken from the middle dimension of W1.
    const int64_t inputWidth = W1.size(1);
    if (shape.inputWidth > 0 && inputWidth != shape.inputWidth) {
        return "the input width is not that of this network";
    }
    if (!hasShape(model.b1[0], {heads, sizes[0]})) {
        return "the first-layer biases do not match the layer sizes";
    }
    // With 3 heads and layer sizes [64, 32], W[0] must be [3, 64, 32] and b[0] must be [3, 32].
    for (size_t l = 0; l < transitions; ++l) {
        if (!hasShape(model.W[l], {heads, sizes[l], sizes[l + 1]}) || !hasShape(model.b[l], {heads, sizes[l + 1]})) {
            return "the hidden-layer parameters do not match the layer sizes";
        }
    }
    // Class counts may differ between heads, so each head has its own output tensors instead of a
    // slice of a shared one.
    for (int64_t k = 0; k < heads; ++k) {
        if (!hasShape(model.W2[size_t(k)], {sizes.back(), classCounts[size_t(k)]}) ||
            !hasShape(model.b2[size_t(k)], {classCounts[size_t(k)]})) {
            return "the output parameters do not match the classes";
        }
    }
    // The shape checks have already established that these tensors are defined. Integer tensors
    // are skipped, as they cannot hold NaN or infinity.
    auto finite = [](const std::vector<at::Tensor>& tensors) {
        for (const at::Tensor& tensor : tensors) {
            if (!tensor.is_floating_point() && !tensor.is_complex()) {
                continue;
            }
            if (!at::isfinite(tensor).all().item<bool>()) {
                return false;
            }
        }
        return true;
    };
    if (!finite(model.W1) || !finite(model.b1) || !finite(model.W) || !finite(model.b) || !finite(model.W2) ||
        !finite(model.b2)) {
        return "the model holds a value that is not finite";
    }
    return std::string();
}

} // namespace DidadUdude
