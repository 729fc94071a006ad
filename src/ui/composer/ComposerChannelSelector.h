// A panel with the available and the selected channels of one channel type.
#ifndef COMPOSER_CHANNEL_SELECTOR_H
#define COMPOSER_CHANNEL_SELECTOR_H

#include <QWidget>

#include <memory>

namespace Ui {
class ComposerChannelSelector;
}

class ComposerChannelSelector : public QWidget
{
    Q_OBJECT

public:
    explicit ComposerChannelSelector(QWidget* parent = nullptr);
    ~ComposerChannelSelector() override;

private:
    std::unique_ptr<Ui::ComposerChannelSelector> ui;
};

#endif
