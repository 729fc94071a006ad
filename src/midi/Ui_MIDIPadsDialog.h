// The form of the pads dialog, built in code.
#ifndef VELLO_MIDI_UI_MIDIPADSDIALOG_H
#define VELLO_MIDI_UI_MIDIPADSDIALOG_H

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

// Holds the dialog's widgets and layouts. setupUi creates them and hands them to the dialog or its
// layouts, which delete them, so this class frees nothing. The pointers are unset before setupUi
// and dangle once the dialog is gone.
class Ui_MIDIPadsDialog {
public:
    QVBoxLayout* verticalLayout;
    QSpacerItem* verticalSpacer;
    QHBoxLayout* horizontalLayout;
    QSpacerItem* horizontalSpacer;
    QLabel* label;
    QSpacerItem* horizontalSpacer_2;
    QSpacerItem* verticalSpacer_2;
    QHBoxLayout* horizontalLayout_2;
    QPushButton* recordButton;
    QSpacerItem* horizontalSpacer_3;
    QDialogButtonBox* buttonBox;

    // Call once, on a dialog that has no layout yet, since a widget accepts just one.
    void setupUi(QDialog* MIDIPadsDialog)
    {
        if (MIDIPadsDialog->objectName().isEmpty())
            MIDIPadsDialog->setObjectName("MIDIPadsDialog");
        MIDIPadsDialog->resize(612, 300);

        verticalLayout = new QVBoxLayout(MIDIPadsDialog);
        verticalLayout->setObjectName("verticalLayout");
        // This spacer and verticalSpacer_2 both expand, which holds the label near mid-height and
        // the button row at the bottom.
        verticalSpacer = new QSpacerItem(20, 95, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer);

        // Created without a parent; addLayout below makes verticalLayout its owner.
        horizontalLayout = new QHBoxLayout();
        horizontalLayout->setObjectName("horizontalLayout");
        // Paired with horizontalSpacer_2 to share the spare width equally, centring the label.
        horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer);
        label = new QLabel(MIDIPadsDialog);
        label->setObjectName("label");
        QFont font;
        font.setPointSize(24);
        label->setFont(font);
        label->setAlignment(Qt::AlignCenter);
        horizontalLayout->addWidget(label);
        horizontalSpacer_2 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout->addItem(horizontalSpacer_2);
        verticalLayout->addLayout(horizontalLayout);

        verticalSpacer_2 = new QSpacerItem(20, 94, QSizePolicy::Minimum, QSizePolicy::Expanding);
        verticalLayout->addItem(verticalSpacer_2);

        horizontalLayout_2 = new QHBoxLayout();
        horizontalLayout_2->setObjectName("horizontalLayout_2");
        recordButton = new QPushButton(MIDIPadsDialog);
        recordButton->setObjectName("recordButton");
        horizontalLayout_2->addWidget(recordButton);
        // Takes up spare width so that Record stays at the left edge.
        horizontalSpacer_3 = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
        horizontalLayout_2->addItem(horizontalSpacer_3);
        buttonBox = new QDialogButtonBox(MIDIPadsDialog);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Cancel | QDialogButtonBox::Ok);
        horizontalLayout_2->addWidget(buttonBox);
        verticalLayout->addLayout(horizontalLayout_2);

        // Must follow the creation of label and recordButton, whose texts it sets.
        retranslateUi(MIDIPadsDialog);
        // OK and Cancel end the dialog with Accepted or Rejected; recordButton gets no connection
        // here.
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, MIDIPadsDialog, &QDialog::accept);
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, MIDIPadsDialog, &QDialog::reject);
    }

    // May be called again after a language change, as it touches texts only.
    void retranslateUi(QDialog* MIDIPadsDialog)
    {
        MIDIPadsDialog->setWindowTitle(QCoreApplication::translate("MIDIPadsDialog", "Configure Pads"));
        label->setText(QCoreApplication::translate("MIDIPadsDialog", "Click Record."));
        recordButton->setText(QCoreApplication::translate("MIDIPadsDialog", "&Record"));
    }
};

namespace Ui {
// Gives the form a name that cannot clash with a global MIDIPadsDialog class.
class MIDIPadsDialog : public Ui_MIDIPadsDialog {};
} // namespace Ui

#endif
