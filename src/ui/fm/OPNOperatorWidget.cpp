/*
 * Shows one operator's values on its controls and turns the user's actions on them into edit
 * commands. setSettings carries values from the operator to the controls with signals blocked, so
 * that showing a value is not taken for an edit. In the other direction a control's signal reaches
 * its slot, which copies the operator, changes the copy and hands it to push. The operator behind
 * m_settings is only read here; changing it is left to the command.
 */
#include "ui/fm/OPNOperatorWidget.h"

#include "ui_OPNOperatorWidget.h"

#include "commands/ChannelSettingsCommands.h"
#include "device/Application.h"
#include "model/OPNOperatorSettings.h"
#include "ui/common/EditContext.h"
#include "ui/widgets/LED.h"

#include <QEvent>
#include <QSignalBlocker>

#include <algorithm>

namespace {

const QColor kAmLedColor(0, 212, 0, 255);
constexpr int kAmLedWidth = 48;
constexpr int kAmLedHeight = 16;
// The DT combo's middle entry: no detune.
constexpr int kDtNoneIndex = 3;

// Moves a dial without setting off its slot; a valueChanged let through here would go on to push
// and could add a command just for showing a value.
void showDial(QDial* dial, QLabel* valueLabel, int value)
{
    {
        const QSignalBlocker blocker(dial);
        dial->setValue(value);
    }
    valueLabel->setText(QString::number(value));
}

} // namespace

OPNOperatorWidget::OPNOperatorWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::OPNOperatorWidget)
{
    ui->setupUi(this);

    // The lamp takes its colour at construction, which a form cannot give it.
    amLed = new LED(this, kAmLedColor);
    amLed->setObjectName(QStringLiteral("amLed"));
    amLed->setMinimumSize(kAmLedWidth, kAmLedHeight);
    amLed->setMaximumSize(kAmLedWidth, kAmLedHeight);
    amLed->setSizeIncrement(0, 0);
    amLed->setAccessibleName(tr("AM"));
    ui->amLayout->insertWidget(0, amLed);

    ui->resetButton->setAccessibleName(tr("Reset envelope"));
    ui->resetButton->setToolTip(tr("Reset envelope"));
    ui->envelopeDisplayWidget->setAccessibleName(tr("Envelope"));
    const QList<QPair<QDial*, QString>> dials = {
        {ui->arDial, tr("AR")},   {ui->t1lDial, tr("T1L")}, {ui->d1rDial, tr("D1R")}, {ui->t2lDial, tr("T2L")},
        {ui->d2rDial, tr("D2R")}, {ui->rrDial, tr("RR")},   {ui->rsDial, tr("RS")},
    };
    for (const auto& dial : dials)
        dial.first->setAccessibleName(dial.second);
    ui->mulComboBox->setAccessibleName(tr("MUL"));
    ui->dtComboBox->setAccessibleName(tr("DT"));

    // changeEvent repeats this only when the font or style changes, so the first sizing is done
    // here.
    fitValueLabels();

    connect(ui->arDial, &QDial::valueChanged, this, &OPNOperatorWidget::arDialChanged);
    connect(ui->t1lDial, &QDial::valueChanged, this, &OPNOperatorWidget::t1lDialChanged);
    connect(ui->d1rDial, &QDial::valueChanged, this, &OPNOperatorWidget::d1rDialChanged);
    connect(ui->t2lDial, &QDial::valueChanged, this, &OPNOperatorWidget::t2lDialChanged);
    connect(ui->d2rDial, &QDial::valueChanged, this, &OPNOperatorWidget::d2rDialChanged);
    connect(ui->rrDial, &QDial::valueChanged, this, &OPNOperatorWidget::rrDialChanged);
    connect(ui->mulComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &OPNOperatorWidget::mulChanged);
    connect(ui->dtComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this, &OPNOperatorWidget::dtChanged);
    connect(ui->rsDial, &QDial::valueChanged, this, &OPNOperatorWidget::rsDialChanged);
    connect(amLed, &LED::clicked, this, &OPNOperatorWidget::amLedClicked);
    connect(ui->resetButton, &QPushButton::clicked, this, &OPNOperatorWidget::resetEnvelopeSettings);
}

OPNOperatorWidget::~OPNOperatorWidget()
{
    delete ui;
}

void OPNOperatorWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Font and style both enter into a label's size hint, so the sizes fixed earlier may no longer
    // fit.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitValueLabels();
}

void OPNOperatorWidget::fitValueLabels()
{
    // A label of fixed size takes a new text without asking for a new layout: while a dial turns, the
    // whole editor (and the sub-window around it) is then not laid out again at every step.
    const QList<QPair<QLabel*, QVBoxLayout*>> labels = {
        {ui->arValueLabel, ui->arLayout},   {ui->t1lValueLabel, ui->t1lLayout}, {ui->d1rValueLabel, ui->d1rLayout},
        {ui->t2lValueLabel, ui->t2lLayout}, {ui->d2rValueLabel, ui->d2rLayout}, {ui->rrValueLabel, ui->rrLayout},
        {ui->rsValueLabel, ui->rsLayout},
    };
    for (const auto& [label, column] : labels) {
        // The label is borrowed for measuring, so its current text is kept and put back before the
        // size is fixed.
        const QString text = label->text();
        label->setMinimumSize(0, 0);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The widest value any dial reaches.
        label->setText(QStringLiteral("127"));
        const QSize widest = label->sizeHint();
        label->setText(text);
        label->setFixedSize(widest);
        // Narrower than its column now, it stays centred under the dial.
        column->setAlignment(label, Qt::AlignHCenter);
    }
}

int OPNOperatorWidget::dtToIndex(int dt) const
{
    // 0-3 detune up from the middle entry, 5-7 down from it; 4 is the chip's second zero.
    if (dt < 0 || dt > 7)
        return kDtNoneIndex;
    // DT 2 gives 2 + 3 = 5 and DT 6 gives 7 - 6 = 1; DT 4 gives 7 - 4 = 3, the same entry as DT 0.
    return dt < 4 ? dt + kDtNoneIndex : 7 - dt;
}

// Also serves to show the same operator again after its values changed. With null the dials,
// combos and lamp keep their last look, but their slots do nothing because m_settings is null.
void OPNOperatorWidget::setSettings(OPNOperatorSettings* settings)
{
    m_settings = settings;
    if (!settings) {
        ui->envelopeDisplayWidget->setSettings(nullptr);
        return;
    }
    const OPNEnvelopeSettings& envelope = settings->envelopeSettings();
    showDial(ui->arDial, ui->arValueLabel, envelope.ar());
    showDial(ui->t1lDial, ui->t1lValueLabel, envelope.t1l());
    showDial(ui->d1rDial, ui->d1rValueLabel, envelope.d1r());
    showDial(ui->t2lDial, ui->t2lValueLabel, envelope.t2l());
    showDial(ui->d2rDial, ui->d2rValueLabel, envelope.d2r());
    showDial(ui->rrDial, ui->rrValueLabel, envelope.rr());
    {
        const QSignalBlocker blocker(ui->mulComboBox);
        const int mul = settings->mul();
        // A MUL without an entry in the combo clears the selection (-1) instead of showing a wrong
        // one.
        ui->mulComboBox->setCurrentIndex(mul >= 0 && mul < ui->mulComboBox->count() ? mul : -1);
    }
    {
        const QSignalBlocker blocker(ui->dtComboBox);
        ui->dtComboBox->setCurrentIndex(dtToIndex(settings->dt()));
    }
    showDial(ui->rsDial, ui->rsValueLabel, settings->rs());
    {
        const QSignalBlocker blocker(amLed);
        amLed->setOn(settings->am());
    }
    // The display gets the address of the envelope inside the operator, so the operator must stay
    // in place while it is shown.
    ui->envelopeDisplayWidget->setSettings(&settings->envelopeSettings());
}

// Last step of the edit slots. A copy equal to the current operator is dropped, so resetting an
// envelope that already has its default values adds no command.
void OPNOperatorWidget::push(const OPNOperatorSettings& changed)
{
    CommandHost* host = commandHost();
    if (!host || !m_settings || changed == *m_settings)
        return;
    pushCommand(new EditOPNOperatorSettingsCommand(host, *m_settings, changed));
}

// Pattern for the dial slots: copying the whole operator lets the command carry the other values
// unchanged, and leaves the original intact for the comparison in push.
void OPNOperatorWidget::arDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.envelopeSettings().setAr(value);
    push(changed);
}

void OPNOperatorWidget::t1lDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.envelopeSettings().setT1l(value);
    push(changed);
}

void OPNOperatorWidget::d1rDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.envelopeSettings().setD1r(value);
    push(changed);
}

void OPNOperatorWidget::t2lDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.envelopeSettings().setT2l(value);
    push(changed);
}

void OPNOperatorWidget::d2rDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.envelopeSettings().setD2r(value);
    push(changed);
}

void OPNOperatorWidget::rrDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.envelopeSettings().setRr(value);
    push(changed);
}

// The combo index is itself the MUL value. An index of -1 means no selection and is ignored.
void OPNOperatorWidget::mulChanged(int idx)
{
    if (!m_settings || idx < 0)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.setMul(idx);
    push(changed);
}

void OPNOperatorWidget::dtChanged(int idx)
{
    if (!m_settings || idx < 0)
        return;
    OPNOperatorSettings changed = *m_settings;
    // Inverse of dtToIndex: index 0 gives 7, 2 gives 5, 3 gives 0 and 6 gives 3. DT 4 is never
    // produced, as the middle entry stores 0.
    changed.setDt(idx < kDtNoneIndex ? 7 - idx : idx - kDtNoneIndex);
    push(changed);
}

void OPNOperatorWidget::rsDialChanged(int value)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.setRs(value);
    push(changed);
}

void OPNOperatorWidget::amLedClicked(bool)
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    // Toggles the stored flag and leaves the signal's argument unused, so the result does not
    // depend on what the lamp shows.
    changed.setAm(!m_settings->am());
    push(changed);
}

// Puts a default-constructed envelope into the copy; MUL, DT, RS and AM lie outside the envelope
// and keep their values.
void OPNOperatorWidget::resetEnvelopeSettings()
{
    if (!m_settings)
        return;
    OPNOperatorSettings changed = *m_settings;
    changed.setEnvelopeSettings(OPNEnvelopeSettings());
    push(changed);
}
