// The songmaker's tensor and model documents: a tensor is nested arrays of doubles following its dimensions
// from the outermost, a model document holds one array of tensors per list of the model.
#include "model/BSON.h"
#include "model/BSONCursor.h"
#include "model/NetworkModel.h"

#include <ATen/ATen.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// No tensor of a model has more dimensions than this; deeper nesting is refused before it can exhaust
// the stack.
constexpr int kMaxTensorDepth = 4;

const char* const kModelKeys[] = {"W1", "b1", "W", "b", "W2", "b2", "classes", "layerSizes"};

[[noreturn]] void refuse(std::string reason)
{
    throw DidadUdude::ModelRefused{std::move(reason)};
}

std::string shapeText(const std::vector<int64_t>& shape)
{
    std::string text;
    for (size_t i = 0; i < shape.size(); ++i) {
        text += (i ? "\u00d7" : "") + std::to_string(shape[i]);
    }
    return text;
}

std::vector<at::Tensor>* modelList(DidadUdude::Model& model, int index)
{
    std::vector<at::Tensor>* lists[] = {&model.W1, &model.b1, &model.W,       &model.b,
                                        &model.W2, &model.b2, &model.classes, &model.layerSizes};
    return lists[index];
}

const std::vector<at::Tensor>& modelList(const DidadUdude::Model& model, int index)
{
    return *modelList(const_cast<DidadUdude::Model&>(model), index);
}

void appendIndexedArray(bson_t* parent, uint32_t index, bson_t* child)
{
    char buffer[16];
    const char* key = nullptr;
    const size_t length = bson_uint32_to_string(index, &key, buffer, sizeof buffer);
    bson_append_array(parent, key, int(length), child);
}

// The shape an array declares: the element count of each level along its first elements. Taken before
// any value is read or any memory is set aside, so a tensor can be refused for its size or shape alone.
// Empty for a plain number; refused past four levels or 4096 elements in a level.
std::vector<int64_t> declaredShape(const bson_iter_t& element)
{
    std::vector<int64_t> shape;
    bson_iter_t level = element;
    while (BSON_ITER_HOLDS_ARRAY(&level)) {
        if (int(shape.size()) >= kMaxTensorDepth) {
            refuse("a tensor has more than four dimensions");
        }
        bson_iter_t child;
        if (!bson_iter_recurse(&level, &child)) {
            refuse("damaged");
        }
        bson_iter_t first = child;
        int64_t count = 0;
        while (bson_iter_next(&child)) {
            if (++count > DidadUdude::kMaxModelSize) {
                refuse("a tensor has more than 4,096 elements in one dimension");
            }
        }
        shape.push_back(count);
        if (count == 0 || !bson_iter_next(&first)) {
            break;
        }
        level = first;
    }
    return shape;
}

// Fills values (laid out row-major for shape) from the array at element, level by level; every array
// must hold exactly its level's count and the innermost level plain numbers, else the array is ragged.
void fillTensor(const bson_iter_t& element, const std::vector<int64_t>& shape, size_t level, float*& values)
{
    bson_iter_t child;
    if (!BSON_ITER_HOLDS_ARRAY(&element)) {
        refuse("a tensor's arrays are of unequal sizes");
    }
    if (!bson_iter_recurse(&element, &child)) {
        refuse("damaged");
    }
    int64_t count = 0;
    while (bson_iter_next(&child)) {
        if (++count > shape[level]) {
            refuse("a tensor's arrays are of unequal sizes");
        }
        if (level + 1 == shape.size()) {
            if (!BSON_ITER_HOLDS_DOUBLE(&child)) {
                refuse("a tensor holds something other than numbers");
            }
            // As in a row: a number beyond a float's range becomes infinite, which no usable model holds.
            *values++ = float(bson_iter_double(&child));
        } else {
            fillTensor(child, shape, level + 1, values);
        }
    }
    if (count != shape[level]) {
        refuse("a tensor's arrays are of unequal sizes");
    }
}

at::Tensor readTensor(const bson_iter_t& element, const std::vector<int64_t>& shape)
{
    if (BSON_ITER_HOLDS_DOUBLE(&element)) {
        return at::scalar_tensor(float(bson_iter_double(&element)), at::kFloat);
    }
    if (!BSON_ITER_HOLDS_ARRAY(&element) || shape.empty() || shape[0] == 0) {
        return at::Tensor();
    }
    // An empty array beside others cannot be joined into a tensor.
    if (shape.back() == 0) {
        refuse("a tensor's arrays are of unequal sizes");
    }
    // One buffer of the declared size, filled in place: no row or part is held beside it.
    at::Tensor tensor = at::empty(shape, at::kFloat);
    float* values = tensor.data_ptr<float>();
    fillTensor(element, shape, 0, values);
    return tensor;
}

} // namespace

void BSON::fromTensor(bson_t* document, const at::Tensor& tensor)
{
    if (!tensor.defined() || tensor.dim() == 0) {
        return;
    }
    const at::Tensor values = tensor.detach().to(at::kCPU, at::kDouble).contiguous();
    char buffer[16];
    const char* key = nullptr;
    if (values.dim() == 1) {
        const double* data = values.data_ptr<double>();
        for (int64_t i = 0; i < values.size(0); ++i) {
            const size_t length = bson_uint32_to_string(uint32_t(i), &key, buffer, sizeof buffer);
            bson_append_double(document, key, int(length), data[i]);
        }
        return;
    }
    for (int64_t i = 0; i < values.size(0); ++i) {
        bson_t child;
        bson_init(&child);
        fromTensor(&child, values.select(0, i));
        appendIndexedArray(document, uint32_t(i), &child);
        bson_destroy(&child);
    }
}

at::Tensor BSON::toTensor(bson_iter_t& element)
{
    return readTensor(element, declaredShape(element));
}

void BSON::fromModel(bson_t* document, const DidadUdude::Model& model)
{
    for (int list = 0; list < 8; ++list) {
        bson_t array;
        bson_append_array_begin(document, kModelKeys[list], -1, &array);
        const std::vector<at::Tensor>& tensors = modelList(model, list);
        for (size_t i = 0; i < tensors.size(); ++i) {
            bson_t child;
            bson_init(&child);
            fromTensor(&child, tensors[i]);
            appendIndexedArray(&array, uint32_t(i), &child);
            bson_destroy(&child);
        }
        bson_append_array_end(document, &array);
    }
}

DidadUdude::Model BSON::toModel(bson_iter_t& cursor, int64_t inputWidth)
{
    DidadUdude::Model model;
    BSONCursor reader(cursor);
    for (int list = 0; list < 8; ++list) {
        bson_iter_t array;
        if (!reader.readArray(kModelKeys[list], array)) {
            continue;
        }
        std::vector<at::Tensor>& tensors = *modelList(model, list);
        while (bson_iter_next(&array)) {
            if (tensors.size() >= size_t(DidadUdude::kMaxModelSize)) {
                refuse("a list holds more than 4,096 tensors");
            }
            const std::vector<int64_t> shape = declaredShape(array);
            // The first-layer weights are heads x input width x first layer: a network of a known width
            // refuses any other before the values are read.
            if (list == 0 && inputWidth > 0 && !shape.empty() && (shape.size() != 3 || shape[1] != inputWidth)) {
                const bool wider = shape.size() == 3 && shape[1] > inputWidth;
                refuse("a tensor of " + shapeText(shape)
                       + (wider ? " is too large for this network" : " does not fit this network"));
            }
            tensors.push_back(readTensor(array, shape));
        }
    }
    return model;
}
