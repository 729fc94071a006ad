#pragma once

#include "model/OPLSettings.h"
#include "ui/common/EditContext.h"

#include <QWidget>

namespace Ui {
class OPLWidget;
}

// Edits one YM2413 user tone: both operators, the tone's total level and feedback. The widget edits a copy
// and reports each edit with changed(); the owner pushes the command that writes settings() into the bound
// tone. New, Open and a dropped ".opl" file push their own commands.
class OPLWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit OPLWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~OPLWidget() override;

    // The host the commands go through; by default the main window that holds the widget.
    // Binds the widget to a tone of the model (not owned) and shows it; reports nothing.
    void setSettings(OPLSettings* tone);
    OPLSettings* boundSettings() const { return m_tone; }
    // The tone as shown and edited.
    const OPLSettings& settings() const { return m_edited; }

Q_SIGNALS:
    // An operator, TL or FB was edited: settings() holds the edit, the bound tone does not yet.
    void changed();

public Q_SLOTS:
    // The project's user tone becomes the default tone.
    void newTriggered();
    // A ".opl" file becomes the project's user tone.
    void openTriggered();
    // The tone shown is written to a ".opl" file.
    void saveTriggered();

private Q_SLOTS:
    void operator1Changed();
    void operator2Changed();
    void tlDialChanged(int value);
    void fbDialChanged(int value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Pushes the command that makes target hold tone; false when there is no application or host.
    bool pushTone(OPLSettings& target, const OPLSettings& tone);
    // Loads a patch file into the bound tone; false (after saying so) when it does not decode.
    bool openTone(const QString& path);
    void report(const QString& message);

    Ui::OPLWidget* ui;
    OPLSettings* m_tone = nullptr;
    OPLSettings m_edited;
};
