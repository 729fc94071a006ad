#include "ui/pianoroll/SettingsChangeWidget.h"

#include "ui_SettingsChangeWidget.h"

#include "device/Application.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "ui/pianoroll/SettingsChangeFooterWidget.h"

#include <QUndoStack>

#include <type_traits>

// The instrument editors come from their own areas; a page whose editor is not in this build stays empty.
#if __has_include("ui/fm/OPNWidget.h")
#include "ui/fm/OPNWidget.h"
#define VELLO_HAVE_OPN_EDITOR 1
#endif
#if __has_include("ui/psg/NoiseWidget.h")
#include "ui/psg/NoiseWidget.h"
#define VELLO_HAVE_NOISE_EDITOR 1
#endif
#if __has_include("ui/psg/SSGWidget.h")
#include "ui/psg/SSGWidget.h"
#define VELLO_HAVE_SSG_EDITOR 1
#endif
#if __has_include("ui/opl/MelodyWidget.h")
#include "ui/opl/MelodyWidget.h"
#define VELLO_HAVE_MELODY_EDITOR 1
#endif
#if __has_include("ui/opl/RhythmWidget.h")
#include "ui/opl/RhythmWidget.h"
#define VELLO_HAVE_RHYTHM_EDITOR 1
#endif
#if __has_include("ui/pcm/PCMWidget.h")
#include "ui/pcm/PCMWidget.h"
#define VELLO_HAVE_PCM_EDITOR 1
#endif

namespace {

// The settings class each editor binds.
template <typename Editor>
struct SettingsOf;
#ifdef VELLO_HAVE_OPN_EDITOR
template <>
struct SettingsOf<OPNWidget> { using Type = FMChannelSettings; };
#endif
#ifdef VELLO_HAVE_NOISE_EDITOR
template <>
struct SettingsOf<NoiseWidget> { using Type = NoiseChannelSettings; };
#endif
#ifdef VELLO_HAVE_SSG_EDITOR
template <>
struct SettingsOf<SSGWidget> { using Type = SSGChannelSettings; };
#endif
#ifdef VELLO_HAVE_MELODY_EDITOR
template <>
struct SettingsOf<MelodyWidget> { using Type = MelodyChannelSettings; };
#endif
#ifdef VELLO_HAVE_RHYTHM_EDITOR
template <>
struct SettingsOf<RhythmWidget> { using Type = RhythmChannelSettings; };
#endif
#ifdef VELLO_HAVE_PCM_EDITOR
template <>
struct SettingsOf<PCMWidget> { using Type = PCMChannelSettings; };
#endif

template <typename Editor>
Editor* placeEditor(QWidget* page, QGridLayout* layout, const char* name)
{
    auto* editor = new Editor(page, nullptr);
    editor->setObjectName(QString::fromLatin1(name));
    layout->addWidget(editor, 0, 0);
    return editor;
}

// Calls f with the editor of a page as its own class, when this build has it.
template <typename Function>
void withEditor([[maybe_unused]] QWidget* const* editors, int page, [[maybe_unused]] Function&& f)
{
    switch (page) {
#ifdef VELLO_HAVE_OPN_EDITOR
    case SettingsChangeWidget::FMPage:
        if (editors[page])
            f(static_cast<OPNWidget*>(editors[page]));
        break;
#endif
#ifdef VELLO_HAVE_NOISE_EDITOR
    case SettingsChangeWidget::NoisePage:
        if (editors[page])
            f(static_cast<NoiseWidget*>(editors[page]));
        break;
#endif
#ifdef VELLO_HAVE_SSG_EDITOR
    case SettingsChangeWidget::SSGPage:
        if (editors[page])
            f(static_cast<SSGWidget*>(editors[page]));
        break;
#endif
#ifdef VELLO_HAVE_MELODY_EDITOR
    case SettingsChangeWidget::MelodyPage:
        if (editors[page])
            f(static_cast<MelodyWidget*>(editors[page]));
        break;
#endif
#ifdef VELLO_HAVE_RHYTHM_EDITOR
    case SettingsChangeWidget::RhythmPage:
        if (editors[page])
            f(static_cast<RhythmWidget*>(editors[page]));
        break;
#endif
#ifdef VELLO_HAVE_PCM_EDITOR
    case SettingsChangeWidget::PCMPage:
        if (editors[page])
            f(static_cast<PCMWidget*>(editors[page]));
        break;
#endif
    default:
        break;
    }
}

} // namespace

SettingsChangeWidget::SettingsChangeWidget(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SettingsChangeWidget>())
{
    ui->setupUi(this);
#ifdef VELLO_HAVE_OPN_EDITOR
    auto* fm = placeEditor<OPNWidget>(ui->page_2, ui->gridLayout_2, "fmWidget");
    m_editors[FMPage] = fm;
    connect(fm, &OPNWidget::keyPressed, this, [this](char key, int velocity) { emit keyOn(int(key), velocity); });
    connect(fm, &OPNWidget::keyReleased, this, [this](char key) { emit keyOff(int(key)); });
#endif
#ifdef VELLO_HAVE_NOISE_EDITOR
    m_editors[NoisePage] = placeEditor<NoiseWidget>(ui->page_3, ui->gridLayout_3, "noiseWidget");
#endif
#ifdef VELLO_HAVE_SSG_EDITOR
    m_editors[SSGPage] = placeEditor<SSGWidget>(ui->page_4, ui->gridLayout_4, "ssgWidget");
#endif
#ifdef VELLO_HAVE_MELODY_EDITOR
    m_editors[MelodyPage] = placeEditor<MelodyWidget>(ui->page_5, ui->gridLayout_5, "melodyWidget");
#endif
#ifdef VELLO_HAVE_RHYTHM_EDITOR
    m_editors[RhythmPage] = placeEditor<RhythmWidget>(ui->page_6, ui->gridLayout_6, "rhythmWidget");
#endif
#ifdef VELLO_HAVE_PCM_EDITOR
    m_editors[PCMPage] = placeEditor<PCMWidget>(ui->page_7, ui->gridLayout_7, "romWidget");
#endif
    connect(ui->footerWidget, &SettingsChangeFooterWidget::removeClicked, this, &SettingsChangeWidget::removeClicked);
    connect(ui->footerWidget, &SettingsChangeFooterWidget::doneClicked, this, &SettingsChangeWidget::doneClicked);
    // The volume is written without a command; the project must still count as changed.
    connect(ui->footerWidget, &SettingsChangeFooterWidget::volumeEdited, this, [this] {
        if (application())
            application()->undoStack()->resetClean();
    });
    showAndHideOthers(EmptyPage);
}

SettingsChangeWidget::~SettingsChangeWidget() = default;

void SettingsChangeWidget::setEditContext(EditContext* context)
{
    EditContextUser::setEditContext(context);
    for (int page : {FMPage, NoisePage, SSGPage, MelodyPage, RhythmPage, PCMPage})
        withEditor(m_editors, page, [context](auto* editor) { editor->setEditContext(context); });
}

void SettingsChangeWidget::setSettings(ChannelSettings& settings)
{
    int page = EmptyPage;
    if (dynamic_cast<FMChannelSettings*>(&settings))
        page = FMPage;
    else if (dynamic_cast<NoiseChannelSettings*>(&settings))
        page = NoisePage;
    else if (dynamic_cast<SSGChannelSettings*>(&settings))
        page = SSGPage;
    else if (dynamic_cast<MelodyChannelSettings*>(&settings))
        page = MelodyPage;
    else if (dynamic_cast<RhythmChannelSettings*>(&settings))
        page = RhythmPage;
    else if (dynamic_cast<PCMChannelSettings*>(&settings))
        page = PCMPage;

    withEditor(m_editors, page, [&settings](auto* editor) {
        using Settings = typename SettingsOf<std::remove_pointer_t<decltype(editor)>>::Type;
        editor->setSettings(static_cast<Settings*>(&settings));
    });
    showAndHideOthers(page);
    ui->stackedWidget->setCurrentIndex(page);
    ui->footerWidget->setSettings(&settings);
}

void SettingsChangeWidget::unbind()
{
    for (int page : {FMPage, NoisePage, SSGPage, MelodyPage, RhythmPage, PCMPage})
        withEditor(m_editors, page, [](auto* editor) {
            using Settings = typename SettingsOf<std::remove_pointer_t<decltype(editor)>>::Type;
            editor->setSettings(static_cast<Settings*>(nullptr));
        });
    ui->footerWidget->setSettings(nullptr);
    showAndHideOthers(EmptyPage);
    ui->stackedWidget->setCurrentIndex(EmptyPage);
}

void SettingsChangeWidget::showAndHideOthers(int index)
{
    for (int page = FMPage; page <= PCMPage; ++page) {
        if (m_editors[page])
            m_editors[page]->setVisible(page == index);
    }
}

void SettingsChangeWidget::pressKey([[maybe_unused]] int key)
{
#ifdef VELLO_HAVE_OPN_EDITOR
    if (m_editors[FMPage])
        static_cast<OPNWidget*>(m_editors[FMPage])->pressKey(key);
#endif
}

void SettingsChangeWidget::releaseKey([[maybe_unused]] int key)
{
#ifdef VELLO_HAVE_OPN_EDITOR
    if (m_editors[FMPage])
        static_cast<OPNWidget*>(m_editors[FMPage])->releaseKey(key);
#endif
}

void SettingsChangeWidget::doUpdate()
{
    for (int page : {NoisePage, FMPage, SSGPage, MelodyPage, RhythmPage, PCMPage})
        withEditor(m_editors, page, [](auto* editor) { editor->doUpdate(); });
}

int SettingsChangeWidget::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

QWidget* SettingsChangeWidget::editor(int page) const
{
    return page >= 0 && page < 7 ? m_editors[page] : nullptr;
}

SettingsChangeFooterWidget* SettingsChangeWidget::footer() const
{
    return ui->footerWidget;
}
