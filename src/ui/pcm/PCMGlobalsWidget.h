#pragma once

#include "model/ROM.h"
#include "ui/pcm/ROMTableModel.h"

#include <QString>
#include <QWidget>

namespace Ui {
class ROMGlobalsWidget;
}

// Which PCM sample ROM the project plays from, and that ROM's samples. The panel keeps its own copy of
// the path and never touches the project: it announces each change by updated(), and its window turns
// that into a command.
class PCMGlobalsWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PCMGlobalsWidget(QWidget* parent = nullptr, const QString& romPath = QString());
    ~PCMGlobalsWidget() override;

    // Shows the ROM at path (read afresh, even for the same path), then emits updated().
    void setROMFile(const QString& path);
    QString romFile() const { return _romFile; }
    const ROM& rom() const { return _rom; }
    void doUpdate();

    // Asks for a ROM file; a cancelled dialog changes nothing.
    void open();
    void reset();

Q_SIGNALS:
    void updated();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    Ui::ROMGlobalsWidget* _ui;
    QString _romFile;
    ROM _rom;
    ROMTableModel _model;
};
