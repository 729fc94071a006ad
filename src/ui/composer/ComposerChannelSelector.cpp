/*
 * Fills the panel from its form; the destructor stands here because unique_ptr needs the form's
 * complete type.
 */
#include "ui/composer/ComposerChannelSelector.h"

#include "ui_ComposerChannelSelector.h"

ComposerChannelSelector::ComposerChannelSelector(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::ComposerChannelSelector>())
{
    ui->setupUi(this);
}

ComposerChannelSelector::~ComposerChannelSelector() = default;
