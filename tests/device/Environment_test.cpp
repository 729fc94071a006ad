#include <QString>
#include <gtest/gtest.h>

// Every test runs with its own home and settings folders and without a display, so no test can touch a
// developer's settings or need a screen.
TEST(TestEnvironment, HomeSettingsAndPlatformAreTheBuildTreesOwn)
{
    const QString home = qEnvironmentVariable("HOME");
    EXPECT_TRUE(home.endsWith("/test-home")) << home.toStdString();
    EXPECT_EQ(qEnvironmentVariable("XDG_CONFIG_HOME"), home + "/.config");
    EXPECT_EQ(qEnvironmentVariable("QT_QPA_PLATFORM"), "offscreen");
}
