#include "songmaker/Worker.h"

#include <ATen/Context.h>
#include <ATen/Parallel.h>
#include <ATen/core/Tensor.h>

namespace DidadUdude {

namespace {

// Queued signals copy their arguments through the meta-type system, which must know the types by name.
void registerTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<DidadUdude::Model>("DidadUdude::Model");
        qRegisterMetaType<std::vector<at::Tensor>>("std::vector<at::Tensor>");
        qRegisterMetaType<at::Tensor>("at::Tensor");
        return true;
    }();
    (void)registered;
}

} // namespace

Worker::Worker(int device, QObject* parent)
    : QThread(parent)
    , device(device)
{
    registerTypes();
}

at::Tensor Worker::moved_tensor(const at::Tensor& t) const
{
    switch (device) {
    case CPU:
        return t.cpu();
    case CUDA:
        return t.cuda();
    case Metal:
        return t.to(at::Device("mps"), /*non_blocking=*/false, /*copy=*/false);
    default:
        return t;
    }
}

bool Worker::deviceAvailable(int device)
{
    switch (device) {
    case CPU:
        return true;
    case CUDA:
        return at::hasCUDA();
    case Metal:
        return at::hasMPS();
    default:
        return false;
    }
}

void Worker::useOneThread()
{
    at::set_num_threads(1);
}

QString Worker::errorText(const std::exception& error)
{
    // libtorch appends a backtrace after the first line of its message.
    if (const auto* torchError = dynamic_cast<const c10::Error*>(&error)) {
        return QString::fromStdString(torchError->msg()).section(QLatin1Char('\n'), 0, 0);
    }
    return QString::fromUtf8(error.what()).section(QLatin1Char('\n'), 0, 0);
}

} // namespace DidadUdude
