/*
 * Trains small networks on the calling thread and checks tensor shapes, the sequence of reports,
 * how far losses can fall and which arguments are refused. toySet() supplies samples with an easy
 * rule, train() logs the worker's signals while it runs, and the tests read that log. The log
 * closes with a report of zeros that belongs to no epoch, so loops over the losses stop one short
 * of its end. lossFloor() gives the bound that the losses are held against.
 */
#include "songmaker/Datasets.h"
#include "songmaker/TrainingWorker.h"

#include "songmaker/support/SongmakerTestSupport.h"

#include <ATen/ATen.h>

#include <QObject>

#include <gtest/gtest.h>

#include <cmath>

using namespace DidadUdude;
using namespace SongmakerTest;

namespace {

at::Tensor ints(const std::vector<int>& values)
{
    return at::tensor(values, at::kInt);
}

// A toy set: the class of each head follows from the sign of the first feature.
TrainingArgs toySet(int epochs, std::vector<int> sizes = {8})
{
    // Reseeding here gives the same samples on each call, and also fixes the generator state from
    // which a training that follows starts.
    at::manual_seed(7);
    const at::Tensor inputs = at::randn({64, 2, 3});
    // Row 0, then feature 0, of the {64, 2, 3} inputs leaves 64 numbers. A sample with −0.4 there
    // gets class 0 in the first head and class 1 in the second.
    const at::Tensor positive = (inputs.select(1, 0).select(1, 0) > 0).to(at::kInt);
    const at::Tensor targets = at::stack({positive, 1 - positive}, 1);
    return TrainingArgs(ints({2, 2}), ints(sizes), epochs, inputs, targets);
}

struct TrainingRun {
    std::vector<int> progress;
    std::vector<std::vector<float>> losses;
    std::vector<std::string> order; // "loss", "progress"
    Model model;
};

// Trains on the calling thread, recording every signal in the order it comes.
TrainingRun train(TrainingWorker& worker, const TrainingArgs& args)
{
    TrainingRun run;
    // Worker and receiver live on the calling thread, so the connections are direct: the lambdas
    // run inside train() and need no event loop. The receiver goes away on return, which cuts the
    // connections that refer to run.
    QObject receiver;
    QObject::connect(&worker, &TrainingWorker::progressUpdated, &receiver, [&run](int progress) {
        run.progress.push_back(progress);
        run.order.push_back("progress");
    });
    QObject::connect(&worker, &TrainingWorker::lossUpdate, &receiver, [&run](std::vector<at::Tensor> losses) {
        std::vector<float> values;
        for (const at::Tensor& loss : losses) {
            values.push_back(loss.item<float>());
        }
        run.losses.push_back(values);
        run.order.push_back("loss");
    });
    run.model = worker.train(args.classes, args.layerSizes, args.epochs, args.inputs, args.targets);
    return run;
}

std::vector<int64_t> shape(const at::Tensor& tensor)
{
    return tensor.sizes().vec();
}

// tanh bounds each output to [−1, 1]: a head of C classes can do no better than ln(1 + (C − 1)·e⁻²).
double lossFloor(int classes)
{
    // The best case has the right class at 1 and the others at −1. Softmax then gives the right
    // one 1 / (1 + (C − 1)·e⁻²), and the loss is minus its logarithm: about 0.127 for 2 classes,
    // 0.912 for 12.
    return std::log(1.0 + (classes - 1) * std::exp(-2.0));
}

} // namespace

TEST(Training, ModelShapesFollowHeadsAndLayers)
{
    struct Case {
        std::vector<int> sizes;
    };
    const std::vector<int> classes = {12, 2, 4, 1921};
    at::manual_seed(1);
    const at::Tensor inputs = at::randn({5, 4, 4});
    // 1920 is the highest class of a head with 1921, so the upper limit is used too. repeat turns
    // the row of four into {5, 4}, one row per sample.
    const at::Tensor targets = ints({3, 1, 2, 1920}).repeat({5, 1});
    for (const std::vector<int>& sizes : {std::vector<int>{8}, std::vector<int>{8, 16}, std::vector<int>{3, 5, 7}}) {
        SCOPED_TRACE(::testing::PrintToString(sizes));
        TrainingWorker worker(Worker::CPU, nullptr);
        const Model model = worker.train(ints(classes), ints(sizes), 1, inputs, targets);
        ASSERT_EQ(model.W1.size(), 1u);
        // The heads share one tensor per hidden layer, with the head as first dimension; 16 is the
        // 4 × 4 sample laid flat.
        EXPECT_EQ(shape(model.W1[0]), (std::vector<int64_t>{4, 16, sizes[0]}));
        EXPECT_EQ(shape(model.b1[0]), (std::vector<int64_t>{4, sizes[0]}));
        ASSERT_EQ(model.W.size(), sizes.size() - 1);
        ASSERT_EQ(model.b.size(), sizes.size() - 1);
        // These join neighbouring hidden layers: {3, 5, 7} gives weights of {4, 3, 5} and {4, 5,
        // 7}, while a single layer gives none.
        for (size_t l = 0; l + 1 < sizes.size(); ++l) {
            EXPECT_EQ(shape(model.W[l]), (std::vector<int64_t>{4, sizes[l], sizes[l + 1]}));
            EXPECT_EQ(shape(model.b[l]), (std::vector<int64_t>{4, sizes[l + 1]}));
        }
        // Output layers are one tensor per head, since heads with 12 and 1921 classes could not be
        // stacked into one.
        ASSERT_EQ(model.W2.size(), 4u);
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(shape(model.W2[k]), (std::vector<int64_t>{sizes.back(), classes[k]}));
            EXPECT_EQ(shape(model.b2[k]), (std::vector<int64_t>{classes[k]}));
        }
        ASSERT_EQ(model.classes.size(), 1u);
        EXPECT_TRUE(at::equal(model.classes[0], ints(classes)));
        EXPECT_TRUE(at::equal(model.layerSizes[0], ints(sizes)));
        EXPECT_TRUE(modelProblem(model, {16, classes}).empty());
        // Training on the CPU leaves every tensor there.
        EXPECT_TRUE(model.W1[0].device().is_cpu());
        EXPECT_TRUE(model.W2[3].device().is_cpu());
    }
}

TEST(Training, ProgressAndLossSequences)
{
    struct Case {
        int epochs;
        std::vector<int> progress;
    };
    // Epoch e reports e / epochs × 100 cut to a whole number, so 3 epochs give 0, 33 and 66 before
    // the closing 100.
    std::vector<int> hundred;
    for (int e = 0; e < 100; ++e) {
        hundred.push_back(e == 53 ? 52 : e == 59 ? 58 : e); // single precision: 53/100 × 100 truncates to 52
    }
    hundred.push_back(100);
    const std::vector<Case> cases = {
        {3, {0, 33, 66, 100}},
        {10, {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {100, hundred},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.epochs);
        TrainingWorker worker(Worker::CPU, nullptr);
        const TrainingRun run = train(worker, toySet(c.epochs));
        EXPECT_EQ(run.progress, c.progress);
        ASSERT_EQ(run.losses.size(), size_t(c.epochs) + 1);
        for (int e = 0; e < c.epochs; ++e) {
            EXPECT_EQ(run.losses[size_t(e)].size(), 2u); // one per head
        }
        EXPECT_EQ(run.losses.back(), (std::vector<float>{0, 0, 0, 0, 0}));
        // Per epoch a loss report, then the progress; then 100 and the zeros.
        ASSERT_EQ(run.order.size(), size_t(2 * c.epochs + 2));
        // For 3 epochs the log has 2 × 3 + 2 = 8 entries: 0 to 5 alternate, 6 is the closing 100
        // and 7 the zeros.
        for (int e = 0; e < c.epochs; ++e) {
            EXPECT_EQ(run.order[size_t(2 * e)], "loss");
            EXPECT_EQ(run.order[size_t(2 * e + 1)], "progress");
        }
        EXPECT_EQ(run.order[size_t(2 * c.epochs)], "progress");
        EXPECT_EQ(run.order.back(), "loss");
    }
}

TEST(Training, SeededToyLossFallsAndStaysAboveItsFloor)
{
    TrainingWorker worker(Worker::CPU, nullptr);
    at::manual_seed(3);
    const TrainingRun run = train(worker, toySet(60));
    const auto& first = run.losses.front();
    // 60 epochs make 61 reports, so size() − 2 is index 59, the last epoch; back() would be the
    // closing zeros.
    const auto& last = run.losses[run.losses.size() - 2];
    for (size_t k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_LT(last[k], first[k] * 0.7);
        for (size_t e = 0; e + 1 < run.losses.size(); ++e) {
            EXPECT_GE(run.losses[e][k], lossFloor(2) - 1e-5);
        }
    }
    // The same seed gives the same run.
    TrainingWorker again(Worker::CPU, nullptr);
    at::manual_seed(3);
    EXPECT_EQ(train(again, toySet(60)).losses, run.losses);
}

TEST(Training, ChordNetworkLossesStayAboveTheirFloors)
{
    const Dataset set = build_chords_dataset(":/rozevu/progressions/01 - C Major - A Minor/diatonic triads/major");
    ASSERT_TRUE(set.first.defined());
    TrainingWorker worker(Worker::CPU, nullptr);
    at::manual_seed(11);
    const TrainingRun run = train(worker, TrainingArgs(ints(chordClasses()), ints({8}), 20, set.first, set.second));
    for (size_t e = 0; e + 1 < run.losses.size(); ++e) {
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_GE(run.losses[e][k], lossFloor(chordClasses()[k]) - 1e-4) << "epoch " << e << " head " << k;
            EXPECT_TRUE(std::isfinite(run.losses[e][k]));
        }
    }
    // Only head 0 has to improve over the 20 epochs; the others are just held to their floors and
    // to finite values.
    EXPECT_LT(run.losses[run.losses.size() - 2][0], run.losses[0][0]);
}

TEST(Training, TargetMinusOneSelectsTheLastClass)
{
    // Training only on −1 for a head of three classes raises the last class's probability.
    at::manual_seed(5);
    const at::Tensor inputs = at::randn({16, 1, 2});
    // A negative target counts from the end: for three classes, −1 + 3 = 2.
    const at::Tensor targets = at::full({16, 1}, -1, at::kInt);
    TrainingWorker worker(Worker::CPU, nullptr);
    const Model model = worker.train(ints({3}), ints({4}), 40, inputs, targets);
    // Runs head 0 forward by hand: {16, 2} samples times {2, 4} weights, then times {4, 3}, giving
    // 16 rows of three scores. tanh is applied to the output only.
    const at::Tensor h = inputs.reshape({16, 2}).mm(model.W1[0][0]) + model.b1[0][0];
    const at::Tensor z = at::tanh(h.mm(model.W2[0]) + model.b2[0]);
    const at::Tensor chosen = z.argmax(1);
    EXPECT_GT((chosen == 2).sum().item<int>(), 12);
}

TEST(Training, ArgumentsThatCannotTrainAreRefused)
{
    const TrainingArgs good = toySet(2);
    struct Case {
        const char* name;
        TrainingArgs args;
    };
    // Targets for a head of C classes may run from −C to C − 1. Here C is 2: adding 2 turns 0 and
    // 1 into 2 and 3, both too high, and subtracting 3 gives −3 and −2, of which −3 is too low.
    const std::vector<Case> cases = {
        {"no epochs", TrainingArgs(good.classes, good.layerSizes, 0, good.inputs, good.targets)},
        {"empty set", TrainingArgs(good.classes, good.layerSizes, 2, at::Tensor(), at::Tensor())},
        {"no layers", TrainingArgs(good.classes, at::zeros({0}, at::kInt), 2, good.inputs, good.targets)},
        {"a layer of size 0", TrainingArgs(good.classes, ints({8, 0}), 2, good.inputs, good.targets)},
        {"a layer above 4096", TrainingArgs(good.classes, ints({5000}), 2, good.inputs, good.targets)},
        {"inputs of rank 2", TrainingArgs(good.classes, good.layerSizes, 2, good.inputs.reshape({64, 6}), good.targets)},
        {"no samples", TrainingArgs(good.classes, good.layerSizes, 2, at::zeros({0, 2, 3}), at::zeros({0, 2}))},
        {"targets of another count", TrainingArgs(good.classes, good.layerSizes, 2, good.inputs, good.targets.slice(0, 0, 10))},
        {"a target above its head", TrainingArgs(good.classes, good.layerSizes, 2, good.inputs, good.targets + 2)},
        {"a target below −C", TrainingArgs(good.classes, good.layerSizes, 2, good.inputs, good.targets - 3)},
        {"a fractional target", TrainingArgs(good.classes, good.layerSizes, 2, good.inputs, good.targets.to(at::kFloat) + 0.5)},
        {"a NaN input", TrainingArgs(good.classes, good.layerSizes, 2, good.inputs * NAN, good.targets)},
        {"a head without classes", TrainingArgs(ints({2, 0}), good.layerSizes, 2, good.inputs, good.targets)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // problem() tells a caller in advance; train() must refuse the same arguments when called
        // without asking first.
        EXPECT_FALSE(TrainingWorker::problem(c.args.classes, c.args.layerSizes, c.args.epochs, c.args.inputs,
                                             c.args.targets)
                         .isEmpty());
        TrainingWorker worker(Worker::CPU, nullptr);
        EXPECT_THROW(worker.train(c.args.classes, c.args.layerSizes, c.args.epochs, c.args.inputs, c.args.targets),
                     std::exception);
    }
    // The counterpart: the unspoiled arguments bring no complaint, so the refusals above come from
    // what each case changed.
    EXPECT_TRUE(TrainingWorker::problem(good.classes, good.layerSizes, 2, good.inputs, good.targets).isEmpty());
}
