// The Instruments dialog: one tab per channel type, each with a channel selector.
#ifndef COMPOSER_INSTRUMENTS_DIALOG_H
#define COMPOSER_INSTRUMENTS_DIALOG_H

#include <QDialog>

#include <memory>

namespace Ui {
class ComposerInstrumentsDialog;
}

class ComposerInstrumentsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ComposerInstrumentsDialog(QWidget* parent = nullptr);
    ~ComposerInstrumentsDialog() override;

private:
    std::unique_ptr<Ui::ComposerInstrumentsDialog> ui;
};

#endif
