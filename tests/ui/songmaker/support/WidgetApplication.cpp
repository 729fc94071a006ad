// The widget tests that run without the main-window fixture need a QApplication of their own, offscreen.
// Linked only into those: the fixture's tests make their application themselves.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class WidgetApplicationEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }

private:
    int argc = 1;
    char name[16] = "songmaker";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

} // namespace
