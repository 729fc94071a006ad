/*
 * Joins the settings pages into one dialog and moves their values to the settings store. The
 * layout page reports a change through changed(), and the dialog answers by showing or hiding the
 * two emulator groups. Nothing is stored while the user edits: OK reads the pages together, syncs
 * the store, and then emits done() so that listeners find the new values. Cancel closes the window
 * without writing.
 */
#include "ui/settings/SettingsDialog.h"

#include "settings/VellophoneStudio.h"
#include "ui_SettingsDialog.h"

#include <QSettings>

using namespace Vellophone_Studio;

SettingsDialog::SettingsDialog(QWidget* parent)
    : QDialog(parent)
    , ui(new Ui::SettingsDialog)
{
    // The form connects OK to accept() and Cancel to reject(); those run before the connections below.
    ui->setupUi(this);

    connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QWidget::close);
    connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &SettingsDialog::accepted);
    connect(ui->vellophoneLayoutWidget, &VellophoneLayoutWidget::changed, this,
            &SettingsDialog::vellophoneLayoutChanged);

    // The layout page emitted its first changed() while setupUi() was building it, before the
    // connection above existed, so the initial state is applied by hand.
    vellophoneLayoutChanged();
}

SettingsDialog::~SettingsDialog()
{
    delete ui;
}

void SettingsDialog::vellophoneLayoutChanged()
{
    const VellophoneLayoutWidget* layout = ui->vellophoneLayoutWidget;
    const bool two = layout->quantity() == 2;
    const bool firstEmulated = layout->vellophone1() == Emulator;
    const bool secondEmulated = layout->vellophone2() == Emulator;
    // The second slot keeps its value when the count is one, so it counts here only in the
    // two-device layout. With one direct device and a second slot left on the emulator, the result
    // is false and both groups are hidden.
    const bool emulatorInUse = firstEmulated || (two && secondEmulated);

    ui->outputDeviceGroupBox->setVisible(emulatorInUse);
    ui->emuAdjustmentsGroupBox->setVisible(emulatorInUse);
    if (!emulatorInUse)
        return;
    ui->emulatorOutputDeviceWidget->doUpdate();
    // Dual needs both slots on the emulator: one emulator beside a direct connection is set up as
    // a single one.
    ui->emulationSettingsWidget->setDual(two && firstEmulated && secondEmulated);
}

void SettingsDialog::accepted()
{
    {
        // Every key, whatever is shown: hidden pages write the values they hold.
        QSettings settings(Organization, Vellophone_Studio::Application);
        const EmulationSettingsWidget* emulation = ui->emulationSettingsWidget;
        const ProfileSettingsWidget* profilePage = ui->profileSettingsWidget;
        const VellophoneLayoutWidget* layout = ui->vellophoneLayoutWidget;
        // Taken once, so the four profile values written below belong to the same profile.
        const Profile profile = profilePage->profile();

        settings.setValue(EqualizerBassKey, emulation->bass());
        settings.setValue(EqualizerTrebleKey, emulation->treble());
        settings.setValue(AudioBufferSizeKey, emulation->audioBufferSize());
        settings.setValue(ReadBufferSizeKey, emulation->readBufferSize());
        settings.setValue(InteractiveReadBufferSizeKey, emulation->interactiveReadBufferSize());
        settings.setValue(IsVellophoneKey, profile.isVellophone());
        settings.setValue(DeviceKey, profilePage->device());
        // Text, never the enumeration's number.
        settings.setValue(PCMStrategyKey, pcmStrategyToString(profile.pcmStrategy()));
        settings.setValue(DiscretePCMKey, profile.discretePCM());
        settings.setValue(UsePCMSRAMKey, profile.usePCMSRAM());
        settings.setValue(NumberOfVellophonesKey, layout->quantity());
        settings.setValue(Vellophone1Key, layout->vellophone1());
        // Written even when the count is one, so the interactive choice is there again when the
        // user goes back to two.
        settings.setValue(Vellophone2Key, layout->vellophone2());
        settings.setValue(OutputDeviceKey, ui->emulatorOutputDeviceWidget->outputDevice());
        // Written out before the re-setup that done() starts reads them.
        settings.sync();
    }
    Q_EMIT done();
    close();
}
