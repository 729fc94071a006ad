/*
 * Connects the controls of one operator with the widget's own copy of its settings, m_settings. A
 * user's edit runs from a control's signal into a slot that writes the copy and emits changed();
 * the owner reads settings() and answers with set(), which redraws the controls from a given
 * operator. The dial slots leave the value labels alone, so a label shows the new number once
 * set() has run. set() blocks the combo box and the dials while it fills them, so showing an
 * operator does not come back as an edit.
 */
#include "ui/opl/OPLOperatorWidget.h"

#include "ui_OPLOperatorWidget.h"

#include <QSignalBlocker>

OPLOperatorWidget::OPLOperatorWidget(QWidget* parent)
    : QWidget(parent)
    , ui(new Ui::OPLOperatorWidget)
{
    ui->setupUi(this);
    connect(ui->envTypeComboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &OPLOperatorWidget::envTypeChanged);
    connect(ui->arDial, &QDial::valueChanged, this, &OPLOperatorWidget::arDialChanged);
    connect(ui->drDial, &QDial::valueChanged, this, &OPLOperatorWidget::drDialChanged);
    connect(ui->slDial, &QDial::valueChanged, this, &OPLOperatorWidget::slDialChanged);
    connect(ui->rrDial, &QDial::valueChanged, this, &OPLOperatorWidget::rrDialChanged);
    connect(ui->multiDial, &QDial::valueChanged, this, &OPLOperatorWidget::multiDialChanged);
    connect(ui->kslDial, &QDial::valueChanged, this, &OPLOperatorWidget::kslDialChanged);
    connect(ui->amLed, &LED::clicked, this, &OPLOperatorWidget::amChanged);
    connect(ui->vibLed, &LED::clicked, this, &OPLOperatorWidget::vibChanged);
    connect(ui->ksrLed, &LED::clicked, this, &OPLOperatorWidget::ksrChanged);
    connect(ui->dLed, &LED::clicked, this, &OPLOperatorWidget::dChanged);
    connect(ui->resetButton, &QPushButton::clicked, this, &OPLOperatorWidget::resetTriggered);
}

OPLOperatorWidget::~OPLOperatorWidget()
{
    delete ui;
}

void OPLOperatorWidget::set(const OPLOperatorSettings& settings)
{
    m_settings = settings;
    // A reference into m_settings, so it must be taken after the assignment above or read as the
    // new operator's envelope; the values below come from it.
    const OPLEnvelopeSettings& envelope = m_settings.envelopeSettings();
    {
        const QSignalBlocker blocker(ui->envTypeComboBox);
        // Index 0 is the percussive type and index 1 stands for the rest; envTypeChanged() maps
        // the index back the same way, so the order of the combo box's entries must stay.
        ui->envTypeComboBox->setCurrentIndex(envelope.type() != OPLEnvelopeSettings::PERCUSSIVE ? 1 : 0);
    }
    const std::pair<QDial*, QLabel*> controls[] = {
        {ui->arDial, ui->arValueLabel},     {ui->drDial, ui->drValueLabel},
        {ui->slDial, ui->slValueLabel},     {ui->rrDial, ui->rrValueLabel},
        {ui->multiDial, ui->multiValueLabel}, {ui->kslDial, ui->kslValueLabel},
    };
    // The order must match controls[] above, because the loop pairs the two arrays by position:
    // values[2] is SL and goes to slDial and slValueLabel.
    const int values[] = {envelope.ar(), envelope.dr(), envelope.sl(), envelope.rr(), m_settings.multi(),
                          m_settings.ksl()};
    for (int i = 0; i < 6; ++i) {
        {
            const QSignalBlocker blocker(controls[i].first);
            controls[i].first->setValue(values[i]);
        }
        controls[i].second->setNum(values[i]);
    }
    ui->amLed->setOn(m_settings.am());
    ui->vibLed->setOn(m_settings.vib());
    ui->ksrLed->setOn(m_settings.ksr());
    ui->dLed->setOn(m_settings.d());
    // The display keeps this pointer rather than a copy, so it has to point into the member
    // m_settings and not into the settings argument, which may be gone after the call.
    ui->envelopeDisplayWidget->setSettings(&m_settings.envelopeSettings());
}

void OPLOperatorWidget::envTypeChanged(int index)
{
    m_settings.envelopeSettings().setType(index == 0 ? OPLEnvelopeSettings::PERCUSSIVE
                                                     : OPLEnvelopeSettings::SUSTAINED);
    emit changed();
}

void OPLOperatorWidget::arDialChanged(int value)
{
    m_settings.envelopeSettings().setAr(value);
    emit changed();
}

void OPLOperatorWidget::drDialChanged(int value)
{
    m_settings.envelopeSettings().setDr(value);
    emit changed();
}

void OPLOperatorWidget::slDialChanged(int value)
{
    m_settings.envelopeSettings().setSl(value);
    emit changed();
}

void OPLOperatorWidget::rrDialChanged(int value)
{
    m_settings.envelopeSettings().setRr(value);
    emit changed();
}

void OPLOperatorWidget::multiDialChanged(int value)
{
    m_settings.setMulti(value);
    emit changed();
}

void OPLOperatorWidget::kslDialChanged(int value)
{
    m_settings.setKsl(value);
    emit changed();
}

void OPLOperatorWidget::amChanged()
{
    // The slot flips the LED itself and then reads the new state back, so the flip must come
    // first: an LED that was off goes on, and setAm() gets true.
    ui->amLed->setOn(!ui->amLed->on());
    m_settings.setAm(ui->amLed->on());
    emit changed();
}

void OPLOperatorWidget::vibChanged()
{
    ui->vibLed->setOn(!ui->vibLed->on());
    m_settings.setVib(ui->vibLed->on());
    emit changed();
}

void OPLOperatorWidget::ksrChanged()
{
    ui->ksrLed->setOn(!ui->ksrLed->on());
    m_settings.setKsr(ui->ksrLed->on());
    emit changed();
}

void OPLOperatorWidget::dChanged()
{
    ui->dLed->setOn(!ui->dLed->on());
    m_settings.setD(ui->dLed->on());
    emit changed();
}

void OPLOperatorWidget::resetTriggered()
{
    // The total level belongs to the tone (its TL dial), not to the operator's envelope shape.
    OPLEnvelopeSettings envelope;
    envelope.setTl(m_settings.envelopeSettings().tl());
    // An envelope that is already at the default ends here, so the owner gets no changed() for an
    // edit that changes nothing.
    if (envelope == m_settings.envelopeSettings())
        return;
    // The controls still show the old envelope at this point; they follow when the owner calls
    // set().
    m_settings.setEnvelopeSettings(envelope);
    emit changed();
}
