// Queued signals from the poller thread need an application and its event loop on the test's thread.
#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {

class CoreApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app = new QCoreApplication(argc, argv); }
    void TearDown() override { delete app; }

private:
    int argc = 1;
    char name[8] = "poller";
    char* argv[2] = {name, nullptr};
    QCoreApplication* app = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace
