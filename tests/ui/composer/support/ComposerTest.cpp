/*
 * Holds what the composer tests share: an Application and an EditContext for each suite, and
 * helpers that fill the project, wait for signals and measure pictures. SetUpTestSuite prepares
 * settings, platform and audio before it makes the application. The tests of a suite work on the
 * same project, so they start by emptying it with freshProject.
 */
#include "ComposerTest.h"

#include "device/PumpedAudioBackend.h"
#include "model/Note.h"
#include "model/Pattern.h"
#include "model/Project.h"
#include "model/Track.h"

#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

namespace {

// Qt needs argc and argv to outlive the application object, so they are globals.
int g_argc = 1;
char g_name[] = "composer_test";
char* g_argv[] = {g_name, nullptr};

std::unique_ptr<Application>& application()
{
    static std::unique_ptr<Application> instance;
    return instance;
}

std::unique_ptr<EditContext>& editContext()
{
    static std::unique_ptr<EditContext> instance;
    return instance;
}

} // namespace

void ComposerTest::SetUpTestSuite()
{
    // Static, so the folder lasts until the process ends and serves later suites as well.
    static QTemporaryDir settingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    // Must be set before the application is made, because Qt picks its platform plugin then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    PumpedAudioBackend::install();
    if (!application())
        application() = std::make_unique<Application>(g_argc, g_argv);
    if (!editContext())
        editContext() = std::make_unique<EditContext>(application().get(), nullptr);
}

void ComposerTest::TearDownTestSuite()
{
    // The context was given a pointer to the application, so it goes first.
    editContext().reset();
    application().reset();
}

EditContext& ComposerTest::context()
{
    return *editContext();
}

Application& ComposerTest::app()
{
    return *application();
}

Project& ComposerTest::freshProject()
{
    Project& project = app().project();
    project = Project();
    return project;
}

void addTracks(Project& project, const QList<int>& channels)
{
    Pattern* pattern = project.getFrontPattern();
    for (int channel : channels)
        pattern->getTrack(channel)->addItem(0.0f, Note(60 + channel, 1.0f, 100));
}

bool waitForSignal(QSignalSpy& spy, int count)
{
    // Sanitizer builds draw slowly; the limit only guards against a hang.
    constexpr int LimitMs = 60000;
    while (spy.count() < count) {
        // The limit starts anew for each signal. Signals the spy caught before the call count as
        // well.
        if (!spy.wait(LimitMs))
            return spy.count() >= count;
    }
    return true;
}

bool sameIcon(const QIcon& a, const QIcon& b, int size)
{
    const QImage left = a.pixmap(size, size).toImage();
    const QImage right = b.pixmap(size, size).toImage();
    // Two icons that cannot be loaded give null images, which compare equal; the null check keeps
    // them from passing as alike.
    return !left.isNull() && left == right;
}

int inkedPixels(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int inked = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            inked += (line[x] & 0xFFFFFF) != 0xFFFFFF;
    }
    return inked;
}
