/*
 * Lets the user choose between one and two devices, and the emulator or a direct connection for
 * each slot. The one-device layout has a combo box of its own, while the two-device layout uses a
 * playback and an interactive box that are kept from both holding the direct connection. The
 * constructor loads the stored choice before it connects the boxes; after that, a change of a box
 * passes through its slot and ends in changed(). The getters read the boxes directly, so no second
 * copy of the state exists.
 */
#include "ui/settings/VellophoneLayoutWidget.h"

#include "settings/VellophoneStudio.h"
#include "ui_VellophoneLayoutWidget.h"

#include <QSettings>

using namespace Vellophone_Studio;

namespace {

const QString kOneDeviceInfo = QStringLiteral(
    "<html><body><p>One Vellophone cannot play the song and MIDI at the same time.</p>"
    "<p>MIDI is active when the Vellophone is stopped.</p></body></html>");
const QString kTwoDeviceInfo = QStringLiteral(
    "<html><body><p>Choose which implementation to use for playback and for MIDI. No more than one Vellophone "
    "Direct is supported.</p><p>MIDI is active even when the song is playing.</p></body></html>");
const QString kDirectItem = QStringLiteral("Vellophone Direct");

// Index 0 is the emulator, index 1 the direct connection.
QString implementationOf(const QComboBox* box)
{
    // An empty selection, index -1, also reads as the emulator.
    return box->currentIndex() == 1 ? VellophoneDirect : Emulator;
}

int indexOf(const QString& implementation)
{
    // Text other than the emulator's name selects the direct connection, unknown text included.
    return implementation == Emulator ? 0 : 1;
}

// Keeps "Vellophone Direct" offered in at most one of the two boxes of the two-device layout.
void exchange(int chosenIndex, QComboBox* other)
{
    // Choosing direct takes the entry away from the other box, and leaving it gives the entry
    // back. The count checks make repeated calls harmless: the entry is neither removed twice nor
    // added twice.
    if (chosenIndex == 1) {
        if (other->count() > 1)
            other->removeItem(1);
    } else if (other->count() == 1) {
        other->addItem(kDirectItem);
    }
}

} // namespace

VellophoneLayoutWidget::VellophoneLayoutWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::VellophoneLayoutWidget)
{
    ui->setupUi(this);

    QSettings settings(Organization, Vellophone_Studio::Application);
    int quantity = settings.value(NumberOfVellophonesKey, 1).toInt();
    // A hand-edited or damaged count would leave the page without a layout at all.
    if (quantity != 1 && quantity != 2)
        quantity = 1;
    ui->numberOfComboBox->setCurrentIndex(quantity - 1);

    // Every box offers the direct connection; of the two-device boxes only one may hold it, the playback
    // box first.
    for (QComboBox* box : {ui->implementationComboBox, ui->playbackComboBox, ui->interactiveComboBox})
        box->addItem(kDirectItem);
    const int first = indexOf(settings.value(Vellophone1Key, Emulator).toString());
    // Both boxes stand for the first slot, in the one-device and the two-device layout, so both
    // start from the same stored value.
    ui->implementationComboBox->setCurrentIndex(first);
    ui->playbackComboBox->setCurrentIndex(first);
    const int second = indexOf(settings.value(Vellophone2Key, Emulator).toString());
    // If both slots were stored as direct, playback keeps it and the interactive box falls back to
    // the emulator.
    ui->interactiveComboBox->setCurrentIndex(first == 1 ? 0 : second);
    // With playback on direct, the first call strips the interactive box and the second finds
    // nothing to add. With interactive on direct, the second call strips the playback box. With
    // both on the emulator, both boxes go on offering direct.
    exchange(ui->playbackComboBox->currentIndex(), ui->interactiveComboBox);
    exchange(ui->interactiveComboBox->currentIndex(), ui->playbackComboBox);

    // Connected after loading: the stored state runs no slot.
    connect(ui->numberOfComboBox, &QComboBox::currentIndexChanged, this, &VellophoneLayoutWidget::quantityChanged);
    connect(ui->playbackComboBox, &QComboBox::currentIndexChanged, this, &VellophoneLayoutWidget::playbackChanged);
    connect(ui->interactiveComboBox, &QComboBox::currentIndexChanged, this,
            &VellophoneLayoutWidget::interactiveChanged);
    connect(ui->implementationComboBox, &QComboBox::currentIndexChanged, this,
            &VellophoneLayoutWidget::implementationChanged);

    // Called by hand because the slots were not yet connected when the index was set: it brings
    // visibility and the information text in line with the count.
    quantityChanged(quantity - 1);
}

VellophoneLayoutWidget::~VellophoneLayoutWidget()
{
    delete ui;
}

int VellophoneLayoutWidget::quantity() const
{
    return ui->numberOfComboBox->currentIndex() + 1;
}

QString VellophoneLayoutWidget::vellophone1() const
{
    // The two boxes are independent after loading, so changing the count can change this value
    // too.
    return implementationOf(quantity() == 1 ? ui->implementationComboBox : ui->playbackComboBox);
}

QString VellophoneLayoutWidget::vellophone2() const
{
    return implementationOf(ui->interactiveComboBox);
}

void VellophoneLayoutWidget::quantityChanged(int index)
{
    const int count = index + 1;
    const bool two = count == 2;
    ui->playbackComboBox->setVisible(two);
    ui->playbackLabel->setVisible(two);
    ui->interactiveComboBox->setVisible(two);
    ui->interactiveLabel->setVisible(two);
    ui->implementationComboBox->setVisible(count == 1);
    ui->implementationLabel->setVisible(count == 1);
    ui->infoLabel->setText(count == 1 ? kOneDeviceInfo : kTwoDeviceInfo);
    Q_EMIT changed();
}

void VellophoneLayoutWidget::playbackChanged(int index)
{
    // The other box cannot have direct selected at this point, so removing or adding that entry
    // leaves its current index alone and sets off no second change.
    exchange(index, ui->interactiveComboBox);
    Q_EMIT changed();
}

void VellophoneLayoutWidget::interactiveChanged(int index)
{
    exchange(index, ui->playbackComboBox);
    Q_EMIT changed();
}

void VellophoneLayoutWidget::implementationChanged(int)
{
    Q_EMIT changed();
}
