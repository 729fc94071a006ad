#pragma once

#include "model/NetworkModel.h"

#include <QString>
#include <QThread>

namespace DidadUdude {

// The thread of one songmaker stage (a training or a generation). It owns the choice of compute device:
// 0 = CPU, 1 = CUDA, 2 = Metal ("mps").
class Worker : public QThread
{
    Q_OBJECT

public:
    enum Device { CPU = 0, CUDA = 1, Metal = 2 };

    Worker(int device, QObject* parent);

    // The tensor on the worker's device; an unknown device index leaves it where it is.
    at::Tensor moved_tensor(const at::Tensor& t) const;

    // Whether libtorch can reach the device on this machine. The CPU always can.
    static bool deviceAvailable(int device);

    const int device;

Q_SIGNALS:
    // A stage that cannot run, or that libtorch stopped, reports here instead of delivering a result. The
    // thread then ends as usual (QThread::finished).
    void failed(QString message);

protected:
    // Runs a stage's work; a libtorch error or a refused argument becomes failed(message). True when the
    // work ran to its end.
    template <typename Work>
    bool guarded(const Work& work);

    // The networks are tiny: libtorch's own thread pool would only cost time (and threads) here.
    static void useOneThread();

    // The text of a libtorch error without its C++ backtrace.
    static QString errorText(const std::exception& error);
};

template <typename Work>
bool Worker::guarded(const Work& work)
{
    try {
        useOneThread();
        work();
        return true;
    } catch (const std::exception& error) {
        Q_EMIT failed(errorText(error));
    } catch (...) {
        Q_EMIT failed(QStringLiteral("The songmaker stage failed."));
    }
    return false;
}

} // namespace DidadUdude
