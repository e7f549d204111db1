/*
 * Builds the form for one phone book entry and wires its buttons to accept, reject and help. It
 * touches no table: text goes in and out through the public edits.
 */
#include "phonebookeditor.h"

#include "common/faxtext.h"
#include "platform/helpwindow.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPhoneBookEditor::TPhoneBookEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Phone Book Editor"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Name = new QLineEdit(this);
    // The limit also cuts text set from code, not only typing.
    Name->setMaxLength(35);
    Name->setToolTip(tr("Type the recipient's name here"));
    Number = new QLineEdit(this);
    Number->setMaxLength(25);
    Number->setToolTip(tr("Type the fax number here"));
    // Room for 36 characters of average width, one more than a name may hold, plus 16 pixels.
    const int width = Name->fontMetrics().averageCharWidth() * 36 + 16;
    Name->setMinimumWidth(width);

    OKButton = new QPushButton(tr("&Accept"), this);
    OKButton->setDefault(true);
    OKButton->setToolTip(tr("Accept changes made and exit"));
    Cancelbutton = new QPushButton(tr("Cance&l"), this);
    Cancelbutton->setToolTip(tr("Cancel changes made and exit"));
    Helpbutton = new QPushButton(tr("&Help"), this);

    auto *form = new QFormLayout;
    form->addRow(tr("&Name"), GuardFaxText(Name));
    form->addRow(tr("&Fax Number"), GuardFaxText(Number));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Helpbutton);
    buttons->addStretch();
    buttons->addWidget(OKButton);
    buttons->addWidget(Cancelbutton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // The layout holds the dialog at its size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Helpbutton, &QPushButton::clicked, this,
            [] { ShowHelp(HelpContext::PhoneBookEditor); });
    InstallHelpKey(this, HelpContext::PhoneBookEditor);
}
