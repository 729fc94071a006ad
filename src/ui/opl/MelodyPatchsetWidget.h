#pragma once

#include "model/OPLL.h"
#include "ui/common/EditContext.h"
#include "ui/opl/UnselectableStringListModel.h"

#include <QWidget>

namespace Ui {
class MelodyPatchsetWidget;
}

// Chooses the YM2413 patch set and lists the sixteen instrument names of the chosen one.
class MelodyPatchsetWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    explicit MelodyPatchsetWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    // Shows the names of the context's project's patch set.
    void setEditContext(EditContext* context) override;
    ~MelodyPatchsetWidget() override;

    // Shows the project's patch set, without reporting a change.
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
    UnselectableStringListModel m_model;
};
