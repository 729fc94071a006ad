/*
 * Keeps a device box, a strategy box and three check boxes consistent with a fixed table of target
 * devices. Choosing a device loads its preset and refills the strategies; then the choice of
 * device and strategy decides which check boxes show. The constructor runs that same path for the
 * stored device and lays the stored profile over the result. The widgets hold the only state:
 * device() and profile() read them on demand, and nothing is saved here.
 */
#include "ui/settings/ProfileSettingsWidget.h"

#include "ui_ProfileSettingsWidget.h"

#include <QSettings>
#include <QSignalBlocker>
#include <QStringList>

#include <array>

using namespace Vellophone_Studio;

namespace {

// The name and preset are references, so the objects they are bound to must outlive the table.
struct TargetDevice {
    const QString& name;
    const Profile& preset;
    QStringList strategies;
};

// By index of the device box.
const std::array<TargetDevice, 6>& targetDevices()
{
    // The position in this table is the only link to the device box, so the form's entries must
    // keep the same order. A strategy is matched by its exact text, which must equal what
    // shownStrategy() makes of it.
    static const std::array<TargetDevice, 6> devices{{
        {VellophoneLumen, VellophoneLumenPreset, {"Inline", "Sequential"}},
        {VellophoneLumenDirect, VellophoneLumenDirectPreset, {"Inline"}},
        {VellophoneApex, VellophoneApexPreset, {"Inline", "Sequential", "Random"}},
        {VellophoneApexDirect, VellophoneApexDirectPreset, {"Inline", "Sequential", "Random"}},
        {Genesis, GenesisPreset, {"Sequential"}},
        {MSX2, MSX2Preset, {"None"}},
    }};
    return devices;
}

// Must stay the position of VellophoneApex in the table above.
constexpr int kApexIndex = 2;

int deviceIndex(const QString& name)
{
    for (size_t i = 0; i < targetDevices().size(); ++i) {
        if (targetDevices()[i].name == name)
            return int(i);
    }
    return -1;
}

// The strategy as the box shows it: "sequential" is shown as "Sequential".
QString shownStrategy(PCMStrategy strategy)
{
    QString text = pcmStrategyToString(strategy);
    text[0] = text[0].toUpper();
    return text;
}

} // namespace

ProfileSettingsWidget::ProfileSettingsWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::ProfileSettingsWidget)
{
    ui->setupUi(this);

    const QSettings settings(Organization, Vellophone_Studio::Application);
    const QString device = settings.value(DeviceKey, VellophoneApex).toString();
    const Profile stored = profileFromSettings(settings);

    connect(ui->pcmStrategyComboBox, &QComboBox::currentIndexChanged, this, &ProfileSettingsWidget::comboBoxChanged);
    // The preset first, then the visibility that depends on it.
    connect(ui->deviceComboBox, &QComboBox::currentIndexChanged, this, &ProfileSettingsWidget::deviceComboBoxChanged);
    connect(ui->deviceComboBox, &QComboBox::currentIndexChanged, this, &ProfileSettingsWidget::comboBoxChanged);

    comboBoxChanged(0);
    // Called directly because selecting the index that is already current emits no signal: a
    // stored device at that index would otherwise never get its preset and strategies loaded. Both
    // slots ignore their argument and read the boxes.
    deviceComboBoxChanged(0);

    // A name this program does not know reads as the default device rather than as no device.
    int index = deviceIndex(device);
    if (index < 0)
        index = kApexIndex;
    ui->deviceComboBox->setCurrentIndex(index);

    // The stored profile over the preset. The two PCM boxes come after the strategy, so that a stored
    // SRAM setting stands even where the strategy "Inline" has just cleared it.
    ui->vellophoneCheckBox->setChecked(stored.isVellophone());
    const int strategy = ui->pcmStrategyComboBox->findText(shownStrategy(stored.pcmStrategy()), Qt::MatchExactly);
    // A stored strategy that the device does not offer, such as "Random" for Genesis, is not found
    // and leaves the preset's choice standing.
    if (strategy >= 0)
        ui->pcmStrategyComboBox->setCurrentIndex(strategy);
    ui->discretePCMCheckBox->setChecked(stored.discretePCM());
    ui->pcmSRAMCheckBox->setChecked(stored.usePCMSRAM());
}

ProfileSettingsWidget::~ProfileSettingsWidget()
{
    delete ui;
}

QString ProfileSettingsWidget::device() const
{
    const int index = ui->deviceComboBox->currentIndex();
    if (index < 0 || index >= int(targetDevices().size()))
        return VellophoneLumen;
    return targetDevices()[size_t(index)].name;
}

Profile ProfileSettingsWidget::profile() const
{
    // Lower case undoes the capital that shownStrategy() put on: "Sequential" goes back as
    // "sequential".
    return Profile(pcmStrategyFromString(ui->pcmStrategyComboBox->currentText().toLower()),
                   ui->vellophoneCheckBox->isChecked(), ui->discretePCMCheckBox->isChecked(),
                   ui->pcmSRAMCheckBox->isChecked());
}

void ProfileSettingsWidget::deviceComboBoxChanged(int)
{
    const int index = ui->deviceComboBox->currentIndex();
    // No device selected has no preset to load.
    if (index < 0 || index >= int(targetDevices().size()))
        return;
    const TargetDevice& device = targetDevices()[size_t(index)];

    ui->vellophoneCheckBox->setChecked(device.preset.isVellophone());
    ui->discretePCMCheckBox->setChecked(device.preset.discretePCM());
    ui->pcmSRAMCheckBox->setChecked(device.preset.usePCMSRAM());

    {
        // Refilling moves the current index, which would run comboBoxChanged() on a half-built
        // choice. For VellophoneApex the first entry is "Inline", so that call would clear the
        // SRAM box just set from the preset.
        const QSignalBlocker blocker(ui->pcmStrategyComboBox);
        ui->pcmStrategyComboBox->clear();
        ui->pcmStrategyComboBox->addItems(device.strategies);
    }
    const int preset = ui->pcmStrategyComboBox->findText(shownStrategy(device.preset.pcmStrategy()), Qt::MatchExactly);
    ui->pcmStrategyComboBox->setCurrentIndex(preset);
}

void ProfileSettingsWidget::comboBoxChanged(int)
{
    const int index = ui->deviceComboBox->currentIndex();
    if (index < 0 || index >= int(targetDevices().size()))
        return;
    const QString& device = targetDevices()[size_t(index)].name;
    const QString strategy = ui->pcmStrategyComboBox->currentText();
    const bool inlinePCM = strategy == QLatin1String("Inline");
    const bool vellophone = device == VellophoneLumen || device == VellophoneLumenDirect
        || device == VellophoneApex || device == VellophoneApexDirect;
    const bool apex = device == VellophoneApex || device == VellophoneApexDirect;

    // Hiding a box leaves its check mark alone, and profile() still reads it. Genesis and MSX2
    // hide all three boxes.
    ui->vellophoneCheckBox->setVisible(vellophone && !inlinePCM);
    ui->discretePCMCheckBox->setVisible(apex);
    ui->pcmSRAMCheckBox->setVisible(device == VellophoneApex && strategy == QLatin1String("Sequential"));
    // The exception to that: "Inline" also unchecks the SRAM box, so going back to "Sequential"
    // shows it unchecked until the user or a preset sets it.
    if (apex && inlinePCM)
        ui->pcmSRAMCheckBox->setChecked(false);
}
