/*
 * Builds the pad list as text: Record starts the recording, then each pad() call appends one note
 * and asks for the next pad.
 */
#include "ui/midi/MIDIPadsDialog.h"

#include "ui_MIDIPadsDialog.h"

MIDIPadsDialog::MIDIPadsDialog(QWidget* parent) : QDialog(parent), ui(new Ui::MIDIPadsDialog)
{
    ui->setupUi(this);
    connect(ui->recordButton, &QPushButton::clicked, this, &MIDIPadsDialog::recordTriggered);
}

MIDIPadsDialog::~MIDIPadsDialog() = default;

void MIDIPadsDialog::recordTriggered()
{
    recording = true;
    padSetting.clear();
    ui->recordButton->setEnabled(false);
    askForNextPad();
}

void MIDIPadsDialog::pad(quint8 note)
{
    if (!recording)
        return;
    if (!padSetting.isEmpty())
        padSetting.append(QLatin1Char(','));
    // Base 16 without padding or prefix: notes 36 and 38 give "24,26".
    padSetting.append(QString::number(note, 16));
    askForNextPad();
}

QString MIDIPadsDialog::setting() const
{
    return padSetting;
}

void MIDIPadsDialog::askForNextPad()
{
    ui->label->setText(tr("Hit pad %1.").arg(nextPad));
    ++nextPad;
}
