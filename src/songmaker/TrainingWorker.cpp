/*
 * Fits a separate stack of fully connected layers for each output head by gradient descent and
 * packs the weights into a Model. doTrain() notes where the arguments lie and starts the thread;
 * run() calls train(), which first lets problem() refuse bad input and then repeats forward pass,
 * loss report, backward pass and update once per epoch. The heads share the input samples but no
 * weights. The arguments must stay in place until the thread ends, since only the epoch count is
 * copied. An interruption is noticed between epochs and keeps finished from being emitted.
 */
#include "songmaker/TrainingWorker.h"

#include <ATen/ATen.h>

#include <stdexcept>

namespace DidadUdude {

TrainingArgs::TrainingArgs(at::Tensor classes, at::Tensor layerSizes, int epochs, at::Tensor inputs,
                           at::Tensor targets)
    : classes(std::move(classes))
    , layerSizes(std::move(layerSizes))
    , epochs(epochs)
    , inputs(std::move(inputs))
    , targets(std::move(targets))
{
}

TrainingWorker::TrainingWorker(int device, QObject* parent)
    : Worker(device, parent)
{
}

void TrainingWorker::doTrain(const TrainingArgs& args)
{
    _classes = &args.classes;
    _layerSizes = &args.layerSizes;
    _inputs = &args.inputs;
    _targets = &args.targets;
    _epochs = args.epochs;
    start();
}

void TrainingWorker::run()
{
    guarded([this] {
        const Model model = train(*_classes, *_layerSizes, _epochs, *_inputs, *_targets);
        // An owner that asked the run to stop is going away: it wants no model.
        if (!isInterruptionRequested()) {
            Q_EMIT finished(model);
        }
    });
}

void TrainingWorker::updateProgress(int progress)
{
    Q_EMIT progressUpdated(progress);
}

// The epoch counts from zero, so the last one stays below 100: four epochs report 0, 25, 50 and
// 75, and train() reports 100 after its loop. The number of epochs must not be zero, which
// problem() has ruled out by then.
int TrainingWorker::progressAfter(int epoch, int epochs)
{
    // Single precision on purpose: epoch 53 of 100 reports 52.
    const float fraction = float(epoch) / float(epochs);
    const float percent = fraction * 100.0f;
    return int(percent);
}

// Returns the text for the first rule broken, or an empty string if training can go ahead. The
// order matters: later checks take sizes from tensors that earlier ones have found defined and of
// the right shape.
QString TrainingWorker::problem(const at::Tensor& classes, const at::Tensor& layerSizes, int epochs,
                                const at::Tensor& inputs, const at::Tensor& targets)
{
    if (epochs < 1) {
        return QStringLiteral("The number of epochs must be at least 1.");
    }
    auto wholeSizes = [](const at::Tensor& sizes) {
        if (!sizes.defined() || sizes.dim() != 1 || sizes.size(0) < 1 || sizes.size(0) > kMaxModelSize) {
            return false;
        }
        // NaN is refused as well, because comparisons with it are false.
        const at::Tensor values = sizes.cpu().to(at::kDouble);
        return (values >= 1).all().item<bool>() && (values <= kMaxModelSize).all().item<bool>() &&
               (values == values.trunc()).all().item<bool>();
    };
    if (!wholeSizes(layerSizes)) {
        return QStringLiteral("Every hidden layer needs a size from 1 to %1.").arg(kMaxModelSize);
    }
    if (!wholeSizes(classes)) {
        return QStringLiteral("Every output head needs a class count from 1 to %1.").arg(kMaxModelSize);
    }
    if (!inputs.defined() || !targets.defined() || inputs.dim() != 3 || inputs.size(0) < 1) {
        return QStringLiteral("The training set is empty.");
    }
    // Each sample is a small matrix that train() flattens into one input row: 4 by 3 gives a width
    // of 12.
    const int64_t width = inputs.size(1) * inputs.size(2);
    if (width < 1 || width > kMaxModelSize) {
        return QStringLiteral("The training samples have no usable size.");
    }
    if (!at::isfinite(inputs.cpu().to(at::kDouble)).all().item<bool>()) {
        return QStringLiteral("The training samples hold a value that is not finite.");
    }
    const int64_t heads = classes.size(0);
    if (targets.dim() != 2 || targets.size(0) != inputs.size(0) || targets.size(1) != heads) {
        return QStringLiteral("The training targets do not match the samples and heads.");
    }
    const at::Tensor values = targets.cpu().to(at::kDouble);
    // As a single row the counts broadcast over all samples, so each column is held against its
    // own head. A head with 12 classes accepts -12 to 11; train() maps the negative ones.
    const at::Tensor counts = classes.cpu().to(at::kDouble).view({1, heads});
    if (!at::isfinite(values).all().item<bool>() || !(values == values.trunc()).all().item<bool>() ||
        !(values >= -counts).all().item<bool>() || !(values < counts).all().item<bool>()) {
        return QStringLiteral("A training target lies outside the classes of its head.");
    }
    return QString();
}

Model TrainingWorker::train(at::Tensor classes, const at::Tensor& layerSizes, int epochs,
                            const at::Tensor& inputs, const at::Tensor& targets)
{
    // Checked before anything is moved or allocated; the code below relies on these rules and does
    // not test them again.
    const QString refusal = problem(classes, layerSizes, epochs, inputs, targets);
    if (!refusal.isEmpty()) {
        throw std::invalid_argument(refusal.toStdString());
    }

    const at::Tensor X = moved_tensor(inputs.to(at::kFloat));
    const at::Tensor T = moved_tensor(targets.to(at::kFloat));
    const at::Tensor CL = moved_tensor(classes);
    const at::Tensor LS = moved_tensor(layerSizes);

    const int64_t samples = inputs.size(0);
    const int64_t inputWidth = inputs.size(1) * inputs.size(2);
    // The counts and sizes are read one by one as plain integers, hence the CPU copies.
    const at::Tensor classesOnCpu = classes.cpu();
    const at::Tensor sizesOnCpu = layerSizes.cpu();
    const int heads = int(classesOnCpu.size(0));
    const int layers = int(sizesOnCpu.size(0));
    std::vector<int64_t> classCounts;
    std::vector<int64_t> sizes;
    for (int k = 0; k < heads; ++k) {
        classCounts.push_back(classesOnCpu[k].item().toInt());
    }
    for (int l = 0; l < layers; ++l) {
        sizes.push_back(sizesOnCpu[l].item().toInt());
    }

    // Each parameter: standard normal, unscaled, on the worker's device, a leaf of the autograd graph.
    auto parameter = [this](at::IntArrayRef shape) {
        // The gradient flag is set after the move. Set before it, a copy made by the move would be
        // a computed tensor and not a leaf, and backward() would leave its grad() unset.
        at::Tensor created = moved_tensor(at::randn(shape, at::kFloat));
        created.requires_grad_(true);
        return created;
    };

    std::vector<at::Tensor> firstWeights, firstBiases, outputWeights, outputBiases;
    // One entry for each step from one hidden layer to the next. problem() guarantees at least one
    // layer, so the subtraction cannot wrap; with exactly one, both lists stay empty.
    std::vector<std::vector<at::Tensor>> hiddenWeights(size_t(layers - 1)), hiddenBiases(size_t(layers - 1));
    std::vector<at::Tensor> losses;

    // The class each sample asks of each head, as row indices into that head's probabilities.
    std::vector<at::Tensor> targetIndices;
    for (int k = 0; k < heads; ++k) {
        // Multiplying by a one-hot vector picks column k: with three heads and k = 1 the vector is
        // [0, 1, 0]. This needs finite targets, since zero times infinity would spoil the sum.
        const at::Tensor column =
            T.matmul(moved_tensor(at::one_hot(at::tensor({int64_t(k)}), heads).to(at::kFloat).view({heads})));
        at::Tensor indices = column.cpu().to(at::kLong); // truncates toward zero
        // A negative class counts from the end, as tensor indexing does.
        indices = at::where(indices < 0, indices + classCounts[size_t(k)], indices);
        // gather() wants one non-negative index per row, shaped [samples, 1]. With 12 classes a
        // target of -1 has become 11 by now.
        targetIndices.push_back(moved_tensor(indices.view({samples, 1})));
    }

    const at::Tensor Xf = X.reshape({samples, inputWidth});
    // Every epoch runs all samples through at once and makes one update.
    for (int epoch = 0; epoch < epochs; ++epoch) {
        // Carries each head's values from one layer to the next; a layer overwrites what the one
        // before it left.
        std::vector<at::Tensor> hidden(static_cast<size_t>(heads));
        std::vector<at::Tensor> outputs(static_cast<size_t>(heads));
        for (int l = 0; l < layers; ++l) {
            for (int k = 0; k < heads; ++k) {
                const size_t head = size_t(k);
                if (l == 0) {
                    // Parameters are created during the first epoch, when the loops first reach
                    // them, and reused afterwards. The loop order therefore decides which random
                    // numbers each parameter draws from a seeded generator.
                    if (firstWeights.size() <= head) {
                        firstWeights.push_back(parameter({inputWidth, sizes[0]}));
                        firstBiases.push_back(parameter({sizes[0]}));
                    }
                    hidden[head] = Xf.mm(firstWeights[head]) + firstBiases[head];
                } else {
                    std::vector<at::Tensor>& weights = hiddenWeights[size_t(l - 1)];
                    std::vector<at::Tensor>& biases = hiddenBiases[size_t(l - 1)];
                    if (weights.size() <= head) {
                        weights.push_back(parameter({sizes[size_t(l - 1)], sizes[size_t(l)]}));
                        biases.push_back(parameter({sizes[size_t(l)]}));
                    }
                    // No activation between hidden layers while training.
                    hidden[head] = hidden[head].mm(weights[head]) + biases[head];
                }
                if (l == layers - 1) {
                    if (outputWeights.size() <= head) {
                        outputWeights.push_back(parameter({sizes.back(), classCounts[head]}));
                        outputBiases.push_back(parameter({classCounts[head]}));
                    }
                    // tanh keeps the scores between -1 and 1, so exp() cannot overflow and no
                    // class probability drops to zero before the logarithm. It also caps
                    // certainty: with two classes the highest probability is about 0.88, so the
                    // loss stays above roughly 0.127.
                    const at::Tensor z = at::tanh(hidden[head].mm(outputWeights[head]) + outputBiases[head]);
                    const at::Tensor e = at::exp(z);
                    outputs[head] = (e / e.sum(1, /*keepdim=*/true)).view({-1, classCounts[head]});
                }
            }
        }

        for (int k = 0; k < heads; ++k) {
            const size_t head = size_t(k);
            // The mean negative log-likelihood of each sample's class, selected in one gather.
            const at::Tensor selected = outputs[head].gather(1, targetIndices[head]);
            // Two samples whose classes got 0.5 and 0.25 give 0.693 and 1.386, a loss of about
            // 1.04.
            const at::Tensor loss = moved_tensor(-at::log(selected)).mean();
            if (epoch == 0) {
                losses.push_back(loss);
            } else {
                losses[head] = loss;
            }
        }

        // The receiver only reads the values; detached copies keep the graph on this thread.
        std::vector<at::Tensor> reported;
        for (const at::Tensor& loss : losses) {
            reported.push_back(loss.detach());
        }
        Q_EMIT lossUpdate(reported);

        std::vector<at::Tensor*> parameters;
        for (auto* list : {&firstWeights, &firstBiases}) {
            for (at::Tensor& p : *list) {
                parameters.push_back(&p);
            }
        }
        for (auto* lists : {&hiddenWeights, &hiddenBiases}) {
            for (std::vector<at::Tensor>& list : *lists) {
                for (at::Tensor& p : list) {
                    parameters.push_back(&p);
                }
            }
        }
        for (auto* list : {&outputWeights, &outputBiases}) {
            for (at::Tensor& p : *list) {
                parameters.push_back(&p);
            }
        }

        for (at::Tensor* p : parameters) {
            // Before the first backward pass no gradient exists. Later ones must be zeroed,
            // because backward() adds to what is already there and the steps would pile up over
            // the epochs.
            if (p->grad().defined()) {
                p->mutable_grad().zero_();
            }
        }
        // Each loss reaches only its own head's parameters, so the separate passes do not mix
        // gradients between heads.
        for (const at::Tensor& loss : losses) {
            loss.backward({}, /*retain_graph=*/true, /*create_graph=*/false);
        }
        {
            // Autograd refuses an in-place change to a leaf that requires gradients, so recording
            // is switched off for the update.
            at::NoGradGuard noGrad;
            for (at::Tensor* p : parameters) {
                if (p->grad().defined()) {
                    p->add_(p->grad(), -kLearningRate);
                }
            }
        }

        updateProgress(progressAfter(epoch, epochs));
        // The only way out of a long run: the owner closes and waits for the thread.
        if (isInterruptionRequested()) {
            break;
        }
    }

    // Also reached after an interruption: the model of the epochs done so far is still built and
    // returned, and run() then drops it.
    updateProgress(100);
    // This closing update holds five zeros whatever the number of heads, so a receiver cannot take
    // the head count from the length of the list.
    Q_EMIT lossUpdate(at::zeros({5}).unbind(0));

    // First and hidden layers have the same shape for every head and fit into one tensor with the
    // head as its first dimension. Detaching frees the model from the training graph.
    auto stacked = [](const std::vector<at::Tensor>& perHead) { return at::stack(perHead, 0).detach(); };
    auto detached = [](const std::vector<at::Tensor>& perHead) {
        std::vector<at::Tensor> result;
        for (const at::Tensor& t : perHead) {
            result.push_back(t.detach());
        }
        return result;
    };
    Model model;
    model.W1 = {stacked(firstWeights)};
    model.b1 = {stacked(firstBiases)};
    for (int l = 0; l + 1 < layers; ++l) {
        model.W.push_back(stacked(hiddenWeights[size_t(l)]));
        model.b.push_back(stacked(hiddenBiases[size_t(l)]));
    }
    // Output layers stay a list, because their width is the head's class count: with a last hidden
    // size of 64, heads of 12 and 2 classes have weights of 64 by 12 and 64 by 2, which cannot be
    // stacked.
    model.W2 = detached(outputWeights);
    model.b2 = detached(outputBiases);
    model.classes = {CL};
    model.layerSizes = {LS};
    return model;
}

} // namespace DidadUdude
