// Learns the note numbers of a controller's drum pads, hit one after the other.
#ifndef VELLO_UI_MIDI_MIDIPADSDIALOG_H
#define VELLO_UI_MIDI_MIDIPADSDIALOG_H

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class MIDIPadsDialog;
}

class MIDIPadsDialog : public QDialog {
    Q_OBJECT

public:
    explicit MIDIPadsDialog(QWidget* parent = nullptr);
    ~MIDIPadsDialog() override;

    // A note of a pad hit; ignored until Record is clicked.
    void pad(quint8 note);
    // The notes in the order hit, lower-case hexadecimal, joined by ",": the text stored as the pad list.
    QString setting() const;

public Q_SLOTS:
    void recordTriggered();

private:
    void askForNextPad();

    std::unique_ptr<Ui::MIDIPadsDialog> ui;
    int nextPad = 1;
    QString padSetting;
    bool recording = false;
};

#endif
