/*
 * Checks that copies of a model share their tensors and that a worker turns its device number into
 * a place for a tensor. Sharing is tested with is_same, which asks for the same tensor object and
 * not merely equal numbers. The worker tests cover the CPU, unknown numbers, and CUDA and Metal,
 * where a failure is expected only if the device is absent.
 */
#include "model/NetworkModel.h"
#include "songmaker/Worker.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <QMetaType>

#include <gtest/gtest.h>

using namespace DidadUdude;
using namespace SongmakerTest;

namespace {

// Holds pointers into the model, so the model must outlive the result. The fixed order lets two
// models be walked list by list.
std::vector<const std::vector<at::Tensor>*> lists(const Model& model)
{
    return {&model.W1, &model.b1, &model.W, &model.b, &model.W2, &model.b2, &model.classes, &model.layerSizes};
}

} // namespace

TEST(Model, NoModelEqualsAnother)
{
    const Model model = randomModel(4, {3}, {2});
    const Model copy = model;
    // Even one object compared with itself is unequal, so == cannot tell whether a model has
    // changed.
    EXPECT_FALSE(model == model);
    EXPECT_FALSE(model == copy);
    EXPECT_FALSE(Model() == Model());
}

TEST(Model, CopiesAndConversionsShareTheTensors)
{
    for (const std::vector<int>& sizes : {std::vector<int>{4}, std::vector<int>{4, 5}}) {
        SCOPED_TRACE(sizes.size());
        const Model model = randomModel(6, {3, 2}, sizes);
        // W holds the weights between hidden layers, so a single layer leaves it empty and {4, 5}
        // gives it one entry.
        EXPECT_EQ(model.W.empty(), sizes.size() == 1);
        for (const Model& other : {Model(model), model.cpu()}) {
            const auto mine = lists(model);
            const auto theirs = lists(other);
            for (size_t list = 0; list < mine.size(); ++list) {
                ASSERT_EQ(mine[list]->size(), theirs[list]->size());
                for (size_t i = 0; i < mine[list]->size(); ++i) {
                    EXPECT_TRUE((*mine[list])[i].is_same((*theirs[list])[i]));
                }
            }
        }
    }
    const Model empty = Model().cpu();
    EXPECT_TRUE(isEmpty(empty));
}

TEST(Model, IsAQtMetaTypeByItsName)
{
    Worker worker(Worker::CPU, nullptr); // registers the types
    EXPECT_TRUE(QMetaType::fromName("DidadUdude::Model").isValid());
    EXPECT_TRUE(QMetaType::fromName("std::vector<at::Tensor>").isValid());
}

TEST(Worker, MovedTensorByDevice)
{
    const at::Tensor tensor = at::ones({3});
    Worker cpu(Worker::CPU, nullptr);
    EXPECT_TRUE(cpu.moved_tensor(tensor).is_same(tensor)); // already there: no copy
    // A number that names no device leaves the tensor where it is instead of failing.
    for (int unknown : {-1, 3, 99}) {
        Worker worker(unknown, nullptr);
        EXPECT_TRUE(worker.moved_tensor(tensor).is_same(tensor));
    }
}

TEST(Worker, OnlyTheCpuIsAvailableHere)
{
    EXPECT_TRUE(Worker::deviceAvailable(Worker::CPU));
    // This machine has neither a CUDA nor a Metal device; moving there fails with libtorch's error, which the
    // workers catch and report.
    if (!Worker::deviceAvailable(Worker::CUDA)) {
        Worker cuda(Worker::CUDA, nullptr);
        EXPECT_THROW(cuda.moved_tensor(at::ones({1})), std::exception);
    }
    if (!Worker::deviceAvailable(Worker::Metal)) {
        Worker metal(Worker::Metal, nullptr);
        EXPECT_THROW(metal.moved_tensor(at::ones({1})), std::exception);
    }
    EXPECT_FALSE(Worker::deviceAvailable(7));
}
