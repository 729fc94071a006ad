// The songmaker's tensor and model documents: a tensor is nested arrays of doubles following its dimensions
// from the outermost, a model document holds one array of tensors per list of the model.
#include "model/BSON.h"
#include "model/BSONCursor.h"
#include "model/NetworkModel.h"

#include <ATen/ATen.h>

#include <string>

namespace {

// No tensor of a model has more dimensions than this; deeper nesting is refused before it can exhaust
// the stack.
constexpr int kMaxTensorDepth = 4;

const char* const kModelKeys[] = {"W1", "b1", "W", "b", "W2", "b2", "classes", "layerSizes"};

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

// Elements read one array level at a time; the caller has checked the depth.
at::Tensor readTensor(bson_iter_t& element, int depth)
{
    if (BSON_ITER_HOLDS_DOUBLE(&element)) {
        // As in a row: a number beyond a float's range becomes infinite, which no usable model holds.
        // libtorch would throw on it instead.
        return at::scalar_tensor(float(bson_iter_double(&element)), at::kFloat);
    }
    if (!BSON_ITER_HOLDS_ARRAY(&element)) {
        return at::Tensor();
    }
    if (depth >= kMaxTensorDepth) {
        throw BSON::DECODE_ERROR;
    }
    bson_iter_t child;
    if (!bson_iter_recurse(&element, &child)) {
        throw BSON::DECODE_ERROR;
    }
    // A row of plain numbers, the bulk of every model, is built in one go.
    std::vector<float> numbers;
    std::vector<at::Tensor> parts;
    bool allNumbers = true;
    while (bson_iter_next(&child)) {
        if (numbers.size() + parts.size() >= size_t(DidadUdude::kMaxModelSize)) {
            throw BSON::DECODE_ERROR;
        }
        if (allNumbers && BSON_ITER_HOLDS_DOUBLE(&child)) {
            numbers.push_back(float(bson_iter_double(&child)));
            continue;
        }
        if (allNumbers) {
            for (float number : numbers) {
                parts.push_back(at::scalar_tensor(number, at::kFloat));
            }
            numbers.clear();
            allNumbers = false;
        }
        at::Tensor part = readTensor(child, depth + 1);
        // An element that is no tensor, or an empty array beside others, cannot be joined.
        if (!part.defined()) {
            throw BSON::DECODE_ERROR;
        }
        parts.push_back(part);
    }
    if (allNumbers) {
        if (numbers.empty()) {
            return at::Tensor();
        }
        return at::tensor(numbers, at::kFloat);
    }
    try {
        return at::stack(parts, 0);
    } catch (const c10::Error&) {
        // Elements of different shapes: a ragged array is no tensor.
        throw BSON::DECODE_ERROR;
    }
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
    return readTensor(element, 0);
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

DidadUdude::Model BSON::toModel(bson_iter_t& cursor)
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
                throw DECODE_ERROR;
            }
            tensors.push_back(toTensor(array));
        }
    }
    return model;
}
