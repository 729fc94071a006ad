#pragma once

#include "songmaker/Worker.h"

namespace DidadUdude {

// The arguments of one training run. The caller keeps them alive and unchanged until the run has ended.
struct TrainingArgs {
    at::Tensor classes;    // [H] class count of each head
    at::Tensor layerSizes; // [n] hidden layer sizes
    int epochs = 0;
    at::Tensor inputs;  // [N, R, F] samples
    at::Tensor targets; // [N, H] class of each head; −1 counts from the end

    TrainingArgs() = default;
    TrainingArgs(at::Tensor classes, at::Tensor layerSizes, int epochs, at::Tensor inputs, at::Tensor targets);
    TrainingArgs(const TrainingArgs&) = default;
    TrainingArgs& operator=(TrainingArgs&&) = default;
};

// Trains one multi-head network by full-batch gradient descent (learning rate 0.25) on its own thread.
class TrainingWorker : public Worker
{
    Q_OBJECT

public:
    using Result = DidadUdude::Model;

    static constexpr double kLearningRate = 0.25;

    TrainingWorker(int device, QObject* parent);

    // Records the arguments (by reference, epochs by value) and starts the thread. requestInterruption()
    // ends a run after its current epoch, without finished(Result).
    void doTrain(const TrainingArgs& args);

    // Builds and trains the network on the calling thread. Throws for arguments that cannot be trained
    // (see problem()) and for libtorch errors.
    Model train(at::Tensor classes, const at::Tensor& layerSizes, int epochs, const at::Tensor& inputs,
                const at::Tensor& targets);

    void updateProgress(int progress);

    // Why these arguments cannot be trained, or empty when they can.
    static QString problem(const at::Tensor& classes, const at::Tensor& layerSizes, int epochs,
                           const at::Tensor& inputs, const at::Tensor& targets);

    // The percentage reported after epoch e of epochs: e / epochs × 100 in single precision, truncated.
    static int progressAfter(int epoch, int epochs);

Q_SIGNALS:
    void lossUpdate(std::vector<at::Tensor> losses);
    void progressUpdated(int progress);
    void finished(DidadUdude::Model result);

protected:
    void run() override;

private:
    const at::Tensor* _classes = nullptr;
    const at::Tensor* _layerSizes = nullptr;
    const at::Tensor* _inputs = nullptr;
    const at::Tensor* _targets = nullptr;
    int _epochs = 0;
};

} // namespace DidadUdude
