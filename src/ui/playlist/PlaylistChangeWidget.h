#pragma once

#include "model/Playlist.h"
#include "ui/common/EditContext.h"

#include <QWidget>

class CommandHost;

namespace Ui {
class PlaylistChangeWidget;
}

// Edits one song-wide change of the playlist on the page of its kind: the LFO mode, the SSG noise or envelope
// frequency, the SSG envelope shape or the YM2413 user tone. Every edit is one command on the undo stack.
// "Remove" and "Done" are reported to the playlist window, which removes the change or goes back to the
// timeline.
class PlaylistChangeWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit PlaylistChangeWidget(QWidget* parent, EditContext* context = nullptr);
    // The user tone editor edits through the same context.
    void setEditContext(EditContext* context) override;
    ~PlaylistChangeWidget() override;

    // Each shows its change (and forgets any other) on the page of its kind, without reporting an edit.
    void setLFOChange(Playlist::LFOChange* change);
    void setNoiseFrequencyChange(Playlist::NoiseFrequencyChange* change);
    void setEnvelopeFrequencyChange(Playlist::EnvelopeFrequencyChange* change);
    void setEnvelopeShapeChange(Playlist::EnvelopeShapeChange* change);
    void setUserToneChange(Playlist::UserToneChange* change);
    // Shows the change's value again; a change that has left the playlist (removed, or its addition undone)
    // is forgotten first, unread.
    void doUpdate();
    // Whether a change is shown.
    bool hasChange() const;

signals:
    void doneButtonClicked();
    void removeButtonClicked();

public slots:
    void lfoChanged();
    void noiseFrequencyChanged();
    void envelopeFrequencyChanged();
    void envelopeShapeChanged();
    void userToneChanged();

private:
    void clear();
    // Forgets the shown change when the playlist no longer holds it.
    void dropRemovedChange();
    void showValue();
    void showUserTone();

    Ui::PlaylistChangeWidget* ui;
    Playlist::LFOChange* m_lfoChange = nullptr;
    Playlist::NoiseFrequencyChange* m_noiseFrequencyChange = nullptr;
    Playlist::EnvelopeFrequencyChange* m_envelopeFrequencyChange = nullptr;
    Playlist::EnvelopeShapeChange* m_envelopeShapeChange = nullptr;
    Playlist::UserToneChange* m_userToneChange = nullptr;
};
