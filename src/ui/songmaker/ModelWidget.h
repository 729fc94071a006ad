#pragma once

#include <ATen/core/Tensor.h>

#include <QWidget>

#include <vector>

class QListWidgetItem;
namespace Ui {
class ModelWidget;
}

// The editor of one songmaker network's hidden-layer sizes: a list of sizes, first layer first, with
// buttons to reorder, add and remove rows, above it the network they describe.
class ModelWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ModelWidget(QWidget* parent = nullptr);
    ~ModelWidget() override;

    // The rows' texts as base-10 numbers; a text that is not a number counts as 0.
    std::vector<int> layerSizes() const;
    void setLayerSizes(const std::vector<int>& sizes);
    // One scalar tensor per layer.
    void setLayerSizes(const std::vector<at::Tensor>& sizes);

public Q_SLOTS:
    void layerDoubleClicked(QListWidgetItem* item);
    void upClicked();
    void downClicked();
    void addClicked();
    void removedClicked();
    void updateDisplay();

private:
    void appendRow(const QString& text);

    Ui::ModelWidget* ui;
};
