#include "FMApp.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

int g_argc = 1;
char g_name[] = "ui_fm_test";
char* g_argv[] = {g_name, nullptr};

// Deletes the application after the last test, while Qt is still whole.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override { delete QApplication::instance(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace

void ensureApplication()
{
    if (!QApplication::instance())
        new QApplication(g_argc, g_argv);
}
