#pragma once

#include "model/SSGEnvelopeSettings.h"

#include <QWidget>

#include <memory>

namespace Ui {
class SSGEnvelopeShapeWidget;
}

// Edits a copy of an envelope shape with four toggles; reports user changes by changed() and never touches
// the project: its users push the command.
class SSGEnvelopeShapeWidget : public QWidget
{
    Q_OBJECT

public:
    explicit SSGEnvelopeShapeWidget(QWidget* parent = nullptr);
    ~SSGEnvelopeShapeWidget() override;

    const SSGEnvelopeSettings& settings() const { return _settings; }
    // Shows a shape; not an edit, so nothing is emitted.
    void set(const SSGEnvelopeSettings& settings);

signals:
    void changed();

public slots:
    void contToggled(bool enabled);
    void attToggled(bool enabled);
    void altToggled(bool enabled);
    void holdToggled(bool enabled);

private:
    void edited();

    std::unique_ptr<Ui::SSGEnvelopeShapeWidget> _ui;
    SSGEnvelopeSettings _settings;
};
