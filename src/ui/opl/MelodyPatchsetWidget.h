#pragma once

#include "model/OPLL.h"
#include "ui/opl/UnselectableStringListModel.h"

#include <QWidget>

class Application;

namespace Ui {
class MelodyPatchsetWidget;
}

// Chooses the YM2413 patch set and lists the sixteen instrument names of the chosen one.
class MelodyPatchsetWidget : public QWidget
{
    Q_OBJECT

public:
    explicit MelodyPatchsetWidget(QWidget* parent = nullptr, Application* application = nullptr);
    ~MelodyPatchsetWidget() override;

    // Shows the project's patch set, without reporting a change.
    void setApplication(Application* application);
    // Shows a patch set without reporting a change.
    void setPatchset(OPLL::Type type);
    OPLL::Type selectedPatchset() const;

Q_SIGNALS:
    // The user chose another patch set.
    void changed();

private Q_SLOTS:
    void patchsetChanged(int index);

private:
    Ui::MelodyPatchsetWidget* ui;
    Application* m_application = nullptr;
    UnselectableStringListModel m_model;
};
