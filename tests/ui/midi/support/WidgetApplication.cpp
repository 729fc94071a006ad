// Widget tests need a QApplication on the test's thread; the registration runs them offscreen.
#include <QApplication>
#include <gtest/gtest.h>

namespace {

class WidgetApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Never a real display, also when the registration's environment did not come through.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
    }
    void TearDown() override { delete app; }

private:
    int argc = 1;
    char name[8] = "widgets";
    char* argv[2] = {name, nullptr};
    QApplication* app = nullptr;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new WidgetApplicationEnvironment);

} // namespace
