#pragma once

#include <QWidget>

#include <memory>

class Application;
namespace Ui {
class SSGGlobalsWidget;
}

// The song-wide SSG values: noise period, envelope period and envelope shape. The project holds them;
// each user change becomes one command, and every refresh shows the project's values again.
class SSGGlobalsWidget : public QWidget
{
    Q_OBJECT

public:
    // application must not be null: the panel shows the project at once.
    SSGGlobalsWidget(QWidget* parent, Application* application);
    ~SSGGlobalsWidget() override;

    void doUpdate();

public Q_SLOTS:
    void envelopeShapeChanged();
    void envelopeFrequencyChanged();
    void noiseFrequencyChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::SSGGlobalsWidget> _ui;
    Application* _application;
};
