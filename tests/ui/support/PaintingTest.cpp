#include "PaintingTest.h"

#include <QStringList>

namespace {

QStringList g_warnings;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg)
        g_warnings.append(message);
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

void PaintingTest::SetUp()
{
    WindowTest::SetUp();
    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(collectWarnings);
}

void PaintingTest::TearDown()
{
    qInstallMessageHandler(g_previousHandler);
    // Painting never repaints from inside a paint: Qt would warn on every frame and spin the event loop.
    const QString warnings = g_warnings.join(QLatin1Char('\n'));
    EXPECT_FALSE(warnings.contains(QLatin1String("Recursive repaint"))) << warnings.toStdString();
    WindowTest::TearDown();
}
