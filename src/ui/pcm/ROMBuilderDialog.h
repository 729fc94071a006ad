#pragma once

#include "ui/pcm/ROMBuilderTableModel.h"

#include <QByteArray>
#include <QItemSelection>
#include <QList>
#include <QMainWindow>
#include <QString>

namespace Ui {
class ROMBuilderDialog;
}

// Builds a PCM sample ROM from raw .pcm files: the rows are the samples in ROM order, renamed in place,
// moved, removed, and saved as one .rom file. Works on files only; the project is not touched.
class ROMBuilderDialog : public QMainWindow
{
    Q_OBJECT

public:
    explicit ROMBuilderDialog(QWidget* parent = nullptr);
    ~ROMBuilderDialog() override;

    // Appends a row for the sample file at path, named by the file's base name; false (nothing added,
    // the status bar says why) when the ROM already holds as many samples as it can count.
    bool add_(const QString& path);
    void recalculateSize();
    // The header the rows would get now.
    QByteArray header() const;
    // Writes the ROM at target; the status bar says what happened.
    bool saveTo(const QString& target);

    const QList<QString>& names() const { return _names; }
    const QList<QString>& files() const { return _files; }
    ROMBuilderTableModel& model() { return _model; }

public Q_SLOTS:
    void moveUp();
    void moveDown();
    void remove();
    void add();
    void save();
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void applyButtonRule(const QModelIndexList& selection);
    int firstSelectedRow() const;

    Ui::ROMBuilderDialog* _ui;
    QList<QString> _names;
    QList<QString> _files;
    ROMBuilderTableModel _model;
};
