#pragma once

#include "ui/import/PatchTableModel.h"

#include <QList>
#include <QMainWindow>
#include <QString>

class Application;
class CommandHost;
class QDropEvent;
class QStatusBar;
class QTableView;

// What the OPN and OPL import windows share: the name and octave lists under the table model, the
// application and command host, the selected row, dropped files and the status line.
class PatchImportWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit PatchImportWindow(QWidget* parent);

    void setApplication(Application* application) { m_application = application; }
    void setCommandHost(CommandHost* host) { m_host = host; }

    const QList<QString>& patchNames() const { return names; }
    const QList<QList<int>>& patchOctaves() const { return octaves; }
    PatchTableModel& tableModel() { return model; }

protected:
    // The row of the first selected index; -1 (after saying so to the user) when nothing is selected.
    int selectedRow(QTableView* table);
    // The first file of a drop, or an empty string when the drop names no local file.
    static QString droppedFile(const QDropEvent* event);
    // What a load found, for the status line.
    static QString foundMessage(int count, const QString& path);
    // "Patch 001" for the first patch.
    static QString defaultName(int number);
    CommandHost* commandHost() const;
    void report(QStatusBar* bar, const QString& message);
    void reportSaveAll(QStatusBar* bar, const QString& folder, int written, const QStringList& failed);

    void closeEvent(QCloseEvent* event) override;

    Application* m_application = nullptr;
    CommandHost* m_host = nullptr;
    QList<QString> names;
    QList<QList<int>> octaves;
    PatchTableModel model;
};
