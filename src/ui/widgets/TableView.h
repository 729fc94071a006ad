// A table view that reports every key press instead of moving its current cell: the patch import
// dialogs play the selected patch from the computer keyboard.
#ifndef TABLEVIEW_H
#define TABLEVIEW_H

#include <QTableView>

class TableView : public QTableView
{
    Q_OBJECT

public:
    explicit TableView(QWidget* parent = nullptr);

Q_SIGNALS:
    void keyPressed(int key);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

#endif
