/*
 * Matches a settings object to the channel editor for its class, binds the two and shows that
 * editor above the footer. The editors sit in an array indexed by page number as plain QWidget
 * pointers, and withEditor turns a slot back into its concrete class so that one generic lambda
 * can serve all six. setSettings binds one editor and the footer, while unbind releases every
 * editor and the footer. Button clicks and the FM editor's keys leave as this widget's own
 * signals.
 */
#include "ui/pianoroll/SettingsChangeWidget.h"

#include "ui_SettingsChangeWidget.h"

#include "device/Application.h"
#include "model/FMChannelSettings.h"
#include "model/MelodyChannelSettings.h"
#include "model/NoiseChannelSettings.h"
#include "model/PCMChannelSettings.h"
#include "model/RhythmChannelSettings.h"
#include "model/SSGChannelSettings.h"
#include "ui/fm/OPNWidget.h"
#include "ui/opl/MelodyWidget.h"
#include "ui/opl/RhythmWidget.h"
#include "ui/pcm/PCMWidget.h"
#include "ui/pianoroll/SettingsChangeFooterWidget.h"
#include "ui/psg/NoiseWidget.h"
#include "ui/psg/SSGWidget.h"

#include <QUndoStack>

#include <type_traits>

namespace {

// The settings class each editor binds.
template <typename Editor>
struct SettingsOf;
template <>
struct SettingsOf<OPNWidget> { using Type = FMChannelSettings; };
template <>
struct SettingsOf<NoiseWidget> { using Type = NoiseChannelSettings; };
template <>
struct SettingsOf<SSGWidget> { using Type = SSGChannelSettings; };
template <>
struct SettingsOf<MelodyWidget> { using Type = MelodyChannelSettings; };
template <>
struct SettingsOf<RhythmWidget> { using Type = RhythmChannelSettings; };
template <>
struct SettingsOf<PCMWidget> { using Type = PCMChannelSettings; };

// The class given here must be the one withEditor casts that page's slot to, because the array
// itself keeps only a QWidget pointer. The page is the editor's parent and deletes it.
template <typename Editor>
Editor* placeEditor(QWidget* page, QGridLayout* layout, const char* name)
{
    auto* editor = new Editor(page, nullptr);
    editor->setObjectName(QString::fromLatin1(name));
    layout->addWidget(editor, 0, 0);
    return editor;
}

// Calls f with the editor of a page as its own class.
template <typename Function>
void withEditor(QWidget* const* editors, int page, Function&& f)
{
    // Each case compiles f for its own class, so a lambda passed in must be valid for all six
    // editors. An empty slot or an index without a case, such as EmptyPage, leaves f uncalled.
    switch (page) {
    case SettingsChangeWidget::FMPage:
        if (editors[page])
            f(static_cast<OPNWidget*>(editors[page]));
        break;
    case SettingsChangeWidget::NoisePage:
        if (editors[page])
            f(static_cast<NoiseWidget*>(editors[page]));
        break;
    case SettingsChangeWidget::SSGPage:
        if (editors[page])
            f(static_cast<SSGWidget*>(editors[page]));
        break;
    case SettingsChangeWidget::MelodyPage:
        if (editors[page])
            f(static_cast<MelodyWidget*>(editors[page]));
        break;
    case SettingsChangeWidget::RhythmPage:
        if (editors[page])
            f(static_cast<RhythmWidget*>(editors[page]));
        break;
    case SettingsChangeWidget::PCMPage:
        if (editors[page])
            f(static_cast<PCMWidget*>(editors[page]));
        break;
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
    auto* fm = placeEditor<OPNWidget>(ui->page_2, ui->gridLayout_2, "fmWidget");
    m_editors[FMPage] = fm;
    // Of the six editors only this one has its key signals forwarded. It reports keys as char, and
    // the lambdas widen them to the int that keyOn and keyOff carry.
    connect(fm, &OPNWidget::keyPressed, this, [this](char key, int velocity) { emit keyOn(int(key), velocity); });
    connect(fm, &OPNWidget::keyReleased, this, [this](char key) { emit keyOff(int(key)); });
    m_editors[NoisePage] = placeEditor<NoiseWidget>(ui->page_3, ui->gridLayout_3, "noiseWidget");
    m_editors[SSGPage] = placeEditor<SSGWidget>(ui->page_4, ui->gridLayout_4, "ssgWidget");
    m_editors[MelodyPage] = placeEditor<MelodyWidget>(ui->page_5, ui->gridLayout_5, "melodyWidget");
    m_editors[RhythmPage] = placeEditor<RhythmWidget>(ui->page_6, ui->gridLayout_6, "rhythmWidget");
    m_editors[PCMPage] = placeEditor<PCMWidget>(ui->page_7, ui->gridLayout_7, "romWidget");
    connect(ui->footerWidget, &SettingsChangeFooterWidget::removeClicked, this, &SettingsChangeWidget::removeClicked);
    connect(ui->footerWidget, &SettingsChangeFooterWidget::doneClicked, this, &SettingsChangeWidget::doneClicked);
    // The volume is written without a command; the project must still count as changed.
    connect(ui->footerWidget, &SettingsChangeFooterWidget::volumeEdited, this, [this] {
        // resetClean also forgets which undo step was the clean one, so undoing other commands
        // cannot make the project look unchanged while the new volume stays.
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
    // Stays EmptyPage when no class below matches: withEditor then does nothing, all six editors
    // are hidden and only the footer gets the settings. NoiseChannelSettings, for example, give
    // page 2.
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

    // Only the chosen page's editor is rebound; one on another page keeps the settings it was last
    // given until unbind clears it.
    withEditor(m_editors, page, [&settings](auto* editor) {
        using Settings = typename SettingsOf<std::remove_pointer_t<decltype(editor)>>::Type;
        // The static_cast holds because the dynamic_cast chain above picked this page for exactly
        // this class: page 3 means SSGWidget, which SettingsOf maps to SSGChannelSettings.
        editor->setSettings(static_cast<Settings*>(&settings));
    });
    showAndHideOthers(page);
    ui->stackedWidget->setCurrentIndex(page);
    ui->footerWidget->setSettings(&settings);
}

void SettingsChangeWidget::unbind()
{
    // Goes through all pages, not just the current one, since editors shown earlier may still hold
    // settings of their own.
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
    // Starts at 1 because slot 0 is never filled. With EmptyPage as index no page compares equal,
    // so every editor is hidden.
    for (int page = FMPage; page <= PCMPage; ++page) {
        if (m_editors[page])
            m_editors[page]->setVisible(page == index);
    }
}

void SettingsChangeWidget::pressKey([[maybe_unused]] int key)
{
    // Keys go to the FM editor whichever page is current.
    if (m_editors[FMPage])
        static_cast<OPNWidget*>(m_editors[FMPage])->pressKey(key);
}

void SettingsChangeWidget::releaseKey([[maybe_unused]] int key)
{
    if (m_editors[FMPage])
        static_cast<OPNWidget*>(m_editors[FMPage])->releaseKey(key);
}

void SettingsChangeWidget::doUpdate()
{
    // Editors that are hidden or have no settings bound are updated too, so their doUpdate must
    // cope with both.
    for (int page : {NoisePage, FMPage, SSGPage, MelodyPage, RhythmPage, PCMPage})
        withEditor(m_editors, page, [](auto* editor) { editor->doUpdate(); });
}

int SettingsChangeWidget::currentPage() const
{
    return ui->stackedWidget->currentIndex();
}

QWidget* SettingsChangeWidget::editor(int page) const
{
    // 7 is the size of m_editors; the range test keeps a stray index, such as the -1 of an empty
    // stack, from reading outside it.
    return page >= 0 && page < 7 ? m_editors[page] : nullptr;
}

SettingsChangeFooterWidget* SettingsChangeWidget::footer() const
{
    return ui->footerWidget;
}
