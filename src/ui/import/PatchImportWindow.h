#pragma once

#include "ui/common/EditContext.h"
#include "ui/import/PatchTableModel.h"
#include "vgm/VGMPatchReader.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QStringList>

class CommandHost;
class QAbstractButton;
class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenuBar;
class QStatusBar;
class QUndoCommand;
class TableView;

// What the OPN and OPL import windows share: the table of names and octaves, open, save, save all, delete,
// send, dropped files and the status line. A window adds its form, its patch type and what sending means.
class PatchImportWindow : public QMainWindow, public EditContextUser
{
    Q_OBJECT

public:

    const QList<QString>& patchNames() const { return names; }
    const QList<QList<int>>& patchOctaves() const { return octaves; }
    PatchTableModel& tableModel() { return model; }

    // Replaces the table with the patches of a file.
    virtual void load(const QString& path) = 0;
    void clear();

public Q_SLOTS:
    void openTriggered();
    void saveTriggered();
    void saveAllTriggered();
    void keyPressedOnTable(int key);
    void sendTriggered();

protected:
    // What the windows' files look like.
    struct Files {
        // Of a saved patch, without the dot.
        QString patchSuffix;
        QString patchFilter;
        QString openFilter;
        // The endings a dropped file is loaded with.
        QStringList dropSuffixes;
    };
    // The parts of a window's form the shared actions work on.
    struct Form {
        TableView* table;
        QStatusBar* statusBar;
        QMenuBar* menuBar;
        QAction* open;
        QAction* save;
        QAction* saveAll;
        QAction* close;
        QAbstractButton* send;
    };

    PatchImportWindow(QWidget* parent, const Files& files);
    // Once the form is set up.
    void connectForm(const Form& form);

    // The patch of a row as a patch file document.
    virtual QByteArray patchDocument(int row) const = 0;
    virtual void removePatch(int row) = 0;
    virtual void clearPatches() = 0;
    // What sending the patch of a row pushes, or null (saying why) when it cannot be sent; called with an
    // application and a host at hand.
    virtual QUndoCommand* sendCommand(int row, CommandHost* host) = 0;

    // A row named name ("Patch 001" ... when empty) for a patch just added.
    int appendRow(const QString& name);
    // Adds octaves to a row's, kept ascending and each once.
    void addOctaves(int row, const QList<int>& heard);
    // What a load found, on the status line; when nothing, why, if the file is what kept the reader out
    // (maxBytes: the reader's ceiling, 0 for none).
    void reportFound(const QString& path, qint64 maxBytes = 0);
    // The text in the window's status bar.
    void report(const QString& message);

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The row of the first selected index; -1 (after saying so to the user) when nothing is selected.
    int selectedRow();

    const Files fileTypes;
    Form formParts = {};
    QList<QString> names;
    QList<QList<int>> octaves;
    PatchTableModel model;
};

// An import window's patches of one type, each listed once.
template <typename Settings>
class PatchImportWindowOf : public PatchImportWindow
{
public:
    const QList<Settings>& patchList() const { return patches; }

    // The row of the first equal patch, or of a new row named name ("Patch 001" ... when empty).
    int ensurePatch(const Settings& settings, const QString& name = QString());

protected:
    using PatchImportWindow::PatchImportWindow;

    // Replaces the table with the patches a VGM file keys on, with their octaves.
    void loadFound(const QList<VGMPatchReader::Found<Settings>>& found, const QString& path);

    QByteArray patchDocument(int row) const override;
    void removePatch(int row) override;
    void clearPatches() override;

    QList<Settings> patches;

private:
    // Patch fields to row: finding an equal patch stays fast in a bank of thousands.
    QHash<QByteArray, int> rows;
};

extern template class PatchImportWindowOf<FMChannelSettings>;
extern template class PatchImportWindowOf<OPLSettings>;
