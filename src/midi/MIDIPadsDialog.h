// Learns the note numbers of a controller's drum pads, hit one after the other.
#ifndef VELLO_MIDI_MIDIPADSDIALOG_H
#define VELLO_MIDI_MIDIPADSDIALOG_H

#include <QDialog>
#include <QString>

class Ui_MIDIPadsDialog;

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

    Ui_MIDIPadsDialog* ui;
    int nextPad = 1;
    QString padSetting;
    bool recording = false;
};

#endif
