// A sub-window of the editor area. Its owner learns that it closes only through closed(), which comes
// before the contained widget is asked, so it comes even when that widget refuses.
#ifndef MDISUBWINDOW_H
#define MDISUBWINDOW_H

#include <QMdiSubWindow>

class MdiArea;

class MdiSubWindow : public QMdiSubWindow
{
    Q_OBJECT

public:
    explicit MdiSubWindow(MdiArea* area);

Q_SIGNALS:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
};

#endif
