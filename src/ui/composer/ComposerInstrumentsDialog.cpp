/*
 * Fills the dialog from its form and defines the destructor where the form's type is complete.
 */
#include "ui/composer/ComposerInstrumentsDialog.h"

#include "ui_ComposerInstrumentsDialog.h"

ComposerInstrumentsDialog::ComposerInstrumentsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ComposerInstrumentsDialog>())
{
    ui->setupUi(this);
}

ComposerInstrumentsDialog::~ComposerInstrumentsDialog() = default;
