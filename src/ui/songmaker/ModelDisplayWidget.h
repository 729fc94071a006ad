#pragma once

#include <QSize>
#include <QWidget>

#include <vector>

// Draws the network that a list of hidden-layer sizes describes: the inputs, one column of nodes per
// hidden layer, the tanh and softmax boxes and the output arrow.
class ModelDisplayWidget : public QWidget
{
    Q_OBJECT

public:
    // Columns taller than this are drawn with this many nodes: a layer of thousands would be a grey wall
    // of millions of lines that takes minutes to paint.
    static constexpr int kMaxDrawnNodes = 64;

    explicit ModelDisplayWidget(QWidget* parent = nullptr);

    void setLayerSizes(const std::vector<int>& sizes);
    const std::vector<int>& sizes() const { return layerSizes; }

    // The drawing's size for the current sizes and widget size.
    QSize figureSize() const;
    // The node diameter: between 2 and 32 pixels, whatever the widget's size.
    int nodeDiameter() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The nodes drawn for a layer: its size, within 0 … kMaxDrawnNodes.
    static int drawnNodes(int size);
    int largestDrawnLayer() const;

    std::vector<int> layerSizes;
};
