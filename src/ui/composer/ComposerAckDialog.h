// Credits for the notation symbols and the font of the composer's text marks.
#ifndef COMPOSER_ACK_DIALOG_H
#define COMPOSER_ACK_DIALOG_H

#include <QDialog>

#include <memory>

namespace Ui {
class ComposerAckDialog;
}

class ComposerAckDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ComposerAckDialog(QWidget* parent = nullptr);
    ~ComposerAckDialog() override;

private:
    std::unique_ptr<Ui::ComposerAckDialog> ui;
};

#endif
