// "Edit Styles": a style sheet for the whole program, applied at once, removed again, loaded from and
// saved to CSS files. The sheet lives only here and in the running program, never in the settings.
#ifndef STYLEDIALOG_H
#define STYLEDIALOG_H

#include <QMainWindow>

class Application;
namespace Ui {
class StyleDialog;
}

class StyleDialog : public QMainWindow
{
    Q_OBJECT

public:
    explicit StyleDialog(QWidget* parent = nullptr);
    ~StyleDialog() override;

    void setApplication(Application* app);

    QString text() const;
    void setText(const QString& text);
    QString statusMessage() const;

public Q_SLOTS:
    void newTriggered();
    void openTriggered();
    void saveTriggered();
    void apply();
    void reset();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // The file dialogs; empty when cancelled. Tests answer in place of a person.
    virtual QString askOpenFileName();
    virtual QString askSaveFileName();

private:
    // Sets the application's sheet, bringing back first the colours an earlier sheet themed.
    void setSheet(const QString& sheet);

    Ui::StyleDialog* ui;
    Application* app = nullptr;
};

#endif
