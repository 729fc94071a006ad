#pragma once

#include "ui/common/EditContext.h"
#include "ui/pcm/PCMWidgetTableModel.h"

#include <QItemSelection>
#include <QList>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

class PCMChannelSettings;
namespace Ui {
class PCMWidget;
}

// The key-to-sample table of a PCM channel's settings. It edits the bound settings in place (no undo
// step; the project is marked modified), saves and opens them as a layout file (.lay) and reads a layout
// dropped on it. Without a ROM of samples it shows where to get one instead of the table.
class PCMWidget : public QWidget, public EditContextUser
{
    Q_OBJECT

public:
    class KeyItemDelegate : public QStyledItemDelegate
    {
    public:
        KeyItemDelegate() = default;
        QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
        void setEditorData(QWidget* editor, const QModelIndex& index) const override;
        void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    };

    class SampleItemDelegate : public QStyledItemDelegate, public EditContextUser
    {
    public:
        SampleItemDelegate(QObject* parent, EditContext* context);
        QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
        void setEditorData(QWidget* editor, const QModelIndex& index) const override;
        void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    };

    explicit PCMWidget(QWidget* parent = nullptr, EditContext* context = nullptr);
    ~PCMWidget() override;

    // The key table and the sample list follow the same context.
    void setEditContext(EditContext* context) override;
    // Binds the settings (not owned) and rebuilds the table from their mapping.
    void setSettings(PCMChannelSettings* settings);
    PCMChannelSettings* settings() const { return _settings; }
    void doUpdate();

    // "C5" for key 60; a black key is named as the flat of the key above.
    static QString keyToString(int key);
    // The key of a Key cell's text (a name or a number); -1 for a text that names no key 0 to 127.
    static int stringToKey(const QString& text);

    // Reads the layout file at path into the bound settings; false (settings and table unchanged, a status
    // line saying so) when it cannot be read. Open and drops come here.
    bool openLayout(const QString& path);
    // Writes the bound settings as a layout file; reports what really happened in the status line.
    bool saveLayout(const QString& path);

public Q_SLOTS:
    void tableModelUpdated();
    void addClicked();
    void removeClicked();
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void saveTriggered();
    void openTriggered();

Q_SIGNALS:
    // What an open or a save came to ("Saved a.lay."); the window shows it in its status bar.
    void statusMessage(const QString& text);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void choosePage();
    // The key Add proposes: the first one from C5 up, then from B4 down, that has no row; -1 when every
    // key has one.
    int freeKey() const;
    void report(const QString& text);
    // The settings were changed in place: the project now differs from its saved file.
    void markModified();

    Ui::PCMWidget* _ui;
    QList<QString> _keys;
    QList<int> _samples;
    PCMWidgetTableModel _model;
    KeyItemDelegate _keyDelegate;
    SampleItemDelegate _sampleDelegate;
    PCMChannelSettings* _settings = nullptr;
};
