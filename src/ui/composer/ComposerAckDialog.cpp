/*
 * Fills the dialog from its form, whose complete type the destructor needs here.
 */
#include "ui/composer/ComposerAckDialog.h"

#include "ui_ComposerAckDialog.h"

ComposerAckDialog::ComposerAckDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ComposerAckDialog>())
{
    ui->setupUi(this);
}

ComposerAckDialog::~ComposerAckDialog() = default;
