/*
 * Shows one song-wide playlist change at a time on the stacked page of its kind and turns edits of
 * it into undo commands. Each setter clears all five change pointers before storing its own, so at
 * most one is set, and that one decides what showValue() loads and which edit slot acts. An edit
 * travels from the page's editor through its changed signal to a slot here, which pushes a command
 * instead of writing to the change. The pointers are borrowed from the playlist, so doUpdate() has
 * to run once a change may have left it, before anything else reads them.
 */
#include "ui/playlist/PlaylistChangeWidget.h"

#include "ui_PlaylistChangeWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "commands/PlaylistChangeCommands.h"
#include "device/Application.h"
#include "ui/common/EditContext.h"

#include <QUndoStack>

namespace {

// These are indices into the stacked widget, so their order has to match the order of the pages in
// the form.
enum Page { LFOPage, NoisePage, EnvelopeFrequencyPage, EnvelopeShapePage, UserTonePage };

} // namespace

PlaylistChangeWidget::PlaylistChangeWidget(QWidget* parent, EditContext* context)
    : QWidget(parent)
    , EditContextUser(context)
    , ui(new Ui::PlaylistChangeWidget)
{
    // Creates the child widgets, so it has to come before anything that uses ui.
    ui->setupUi(this);
    // A base class constructor cannot reach this class's setEditContext(), so the tone editor gets
    // its context here.
    ui->userToneWidget->setEditContext(context);
    // The two buttons are connected signal to signal, so a press is passed on without a slot here.
    // It is sent when the button goes down, not when it is released.
    connect(ui->doneButton, &QPushButton::pressed, this, &PlaylistChangeWidget::doneButtonClicked);
    connect(ui->removeButton, &QPushButton::pressed, this, &PlaylistChangeWidget::removeButtonClicked);
    connect(ui->lfoWidget, &LFOWidget::changed, this, &PlaylistChangeWidget::lfoChanged);
    connect(ui->ssgNoiseFreqWidget, &SSGNoiseFreqWidget::changed, this, &PlaylistChangeWidget::noiseFrequencyChanged);
    connect(ui->ssgEnvFreqWidget, &SSGEnvelopeFreqWidget::changed, this,
            &PlaylistChangeWidget::envelopeFrequencyChanged);
    connect(ui->ssgEnvShapeWidget, &SSGEnvelopeShapeWidget::changed, this,
            &PlaylistChangeWidget::envelopeShapeChanged);
    connect(ui->userToneWidget, &OPLWidget::changed, this, &PlaylistChangeWidget::userToneChanged);
}

PlaylistChangeWidget::~PlaylistChangeWidget()
{
    // Frees only the structure of pointers; the widgets themselves are children and are destroyed
    // by QWidget.
    delete ui;
}

// The shown change is kept, even if the new context leads to another playlist; the next doUpdate()
// drops it if that playlist does not hold it.
void PlaylistChangeWidget::setEditContext(EditContext* context)
{
    EditContextUser::setEditContext(context);
    ui->userToneWidget->setEditContext(context);
}

// Resets the pointers only. The pages keep their last values, and the tone editor stays bound to
// its tone until showUserTone() runs, so a showValue() has to follow.
void PlaylistChangeWidget::clear()
{
    m_lfoChange = nullptr;
    m_noiseFrequencyChange = nullptr;
    m_envelopeFrequencyChange = nullptr;
    m_envelopeShapeChange = nullptr;
    m_userToneChange = nullptr;
}

bool PlaylistChangeWidget::hasChange() const
{
    return m_lfoChange || m_noiseFrequencyChange || m_envelopeFrequencyChange || m_envelopeShapeChange
        || m_userToneChange;
}

// The setters share one order: clear, store, show the value, then switch the page, so the page
// comes up with its value loaded. A null change leaves hasChange() false but still switches the
// page.
void PlaylistChangeWidget::setLFOChange(Playlist::LFOChange* change)
{
    clear();
    m_lfoChange = change;
    showValue();
    ui->stackedWidget->setCurrentIndex(LFOPage);
}

void PlaylistChangeWidget::setNoiseFrequencyChange(Playlist::NoiseFrequencyChange* change)
{
    clear();
    m_noiseFrequencyChange = change;
    showValue();
    ui->stackedWidget->setCurrentIndex(NoisePage);
}

void PlaylistChangeWidget::setEnvelopeFrequencyChange(Playlist::EnvelopeFrequencyChange* change)
{
    clear();
    m_envelopeFrequencyChange = change;
    showValue();
    ui->stackedWidget->setCurrentIndex(EnvelopeFrequencyPage);
}

void PlaylistChangeWidget::setEnvelopeShapeChange(Playlist::EnvelopeShapeChange* change)
{
    clear();
    m_envelopeShapeChange = change;
    showValue();
    ui->stackedWidget->setCurrentIndex(EnvelopeShapePage);
}

void PlaylistChangeWidget::setUserToneChange(Playlist::UserToneChange* change)
{
    clear();
    m_userToneChange = change;
    showValue();
    ui->stackedWidget->setCurrentIndex(UserTonePage);
}

void PlaylistChangeWidget::doUpdate()
{
    // Has to come first, because showValue() reads through the pointer that this may reset.
    dropRemovedChange();
    showValue();
}

void PlaylistChangeWidget::dropRemovedChange()
{
    // Without an application there is no playlist to check against, so the change is forgotten.
    if (!application()) {
        clear();
        return;
    }
    const Playlist& playlist = application()->project().playlist();
    // Compared by address only: a change that left its list may already be deleted.
    if ((m_lfoChange && !playlist.lfoChanges().contains(m_lfoChange))
        || (m_noiseFrequencyChange && !playlist.noiseFrequencyChanges().contains(m_noiseFrequencyChange))
        || (m_envelopeFrequencyChange && !playlist.envelopeFrequencyChanges().contains(m_envelopeFrequencyChange))
        || (m_envelopeShapeChange && !playlist.envelopeShapeChanges().contains(m_envelopeShapeChange))
        || (m_userToneChange && !playlist.userToneChanges().contains(m_userToneChange)))
        clear();
}

// At most one of the four tests succeeds. showUserTone() runs whatever the kind, because it also
// has to unbind the tone editor when the change shown is not a user tone.
void PlaylistChangeWidget::showValue()
{
    if (m_lfoChange)
        ui->lfoWidget->set(m_lfoChange->mode());
    if (m_noiseFrequencyChange)
        ui->ssgNoiseFreqWidget->set(m_noiseFrequencyChange->frequency());
    if (m_envelopeFrequencyChange)
        ui->ssgEnvFreqWidget->set(m_envelopeFrequencyChange->frequency());
    if (m_envelopeShapeChange)
        ui->ssgEnvShapeWidget->set(m_envelopeShapeChange->shape());
    showUserTone();
}

void PlaylistChangeWidget::lfoChanged()
{
    CommandHost* window = commandHost();
    // The editor may report a change while no LFO change is shown, or when there is no host for
    // the command; the edit is then dropped before a command is created.
    if (!m_lfoChange || !window)
        return;
    pushCommand(new EditPlaylistLFOChangeCommand(window, m_lfoChange, ui->lfoWidget->setting()));
}

void PlaylistChangeWidget::noiseFrequencyChanged()
{
    CommandHost* window = commandHost();
    if (!m_noiseFrequencyChange || !window)
        return;
    pushCommand(new EditPlaylistNoiseFrequencyChangeCommand(
        window, m_noiseFrequencyChange, ui->ssgNoiseFreqWidget->setting()));
}

void PlaylistChangeWidget::envelopeFrequencyChanged()
{
    CommandHost* window = commandHost();
    if (!m_envelopeFrequencyChange || !window)
        return;
    pushCommand(new EditPlaylistEnvelopeFrequencyChangeCommand(
        window, m_envelopeFrequencyChange, ui->ssgEnvFreqWidget->setting()));
}

void PlaylistChangeWidget::envelopeShapeChanged()
{
    CommandHost* window = commandHost();
    if (!m_envelopeShapeChange || !window)
        return;
    // Unlike the three commands above, this one is given the shape object inside the change, not
    // the change, together with the editor's complete settings.
    pushCommand(
        new EditSSGEnvelopeSettingsCommand(window, m_envelopeShapeChange->shape(), ui->ssgEnvShapeWidget->settings()));
}

// Binds the tone editor to the tone inside the change itself, so the binding must not outlast the
// change. An editor that is already unbound is left alone.
void PlaylistChangeWidget::showUserTone()
{
    if (m_userToneChange)
        ui->userToneWidget->setSettings(&m_userToneChange->userTone());
    else if (ui->userToneWidget->boundSettings())
        // Its file actions write into the tone it is bound to, which may be gone.
        ui->userToneWidget->setSettings(nullptr);
}

void PlaylistChangeWidget::userToneChanged()
{
    CommandHost* window = commandHost();
    if (!m_userToneChange || !window)
        return;
    // The editor holds the edited tone; the change keeps the old one until the command writes it, so undo
    // restores it.
    pushCommand(
        new EditOPLSettingsCommand(window, m_userToneChange->userTone(), ui->userToneWidget->settings()));
}
