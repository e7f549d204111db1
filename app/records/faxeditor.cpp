/*
 * Builds the dialog for the details of an outgoing fax, used both to edit a record and to forward
 * a received fax. The caller may fill the edits first and reads them after Accept, so the table is
 * never touched here. The Phone Book can fill in recipient and number, and AcceptButtonClick
 * decides whether the dialog may close as accepted.
 */
#include "faxeditor.h"

#include "common/enteredit.h"
#include "common/faxtext.h"
#include "common/phonebook.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes one edit of the form, owned by its parent. The shared minimum width of 36 average
// characters is independent of maxLength, so the edits start out alike whatever they may hold.
TEnterEdit *field(QWidget *parent, const char *name, int maxLength)
{
    auto *edit = new TEnterEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 36);
    return edit;
}

} // namespace

TFaxEditor::TFaxEditor(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Fax Information Editor"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The limits also cut text set by the program: a 40-character name from the Phone Book keeps
    // its first 35 characters in Recipient.
    Recipient = field(this, "Recipient", 35);
    FaxNumber = field(this, "FaxNumber", 25);
    Subject = field(this, "Subject", 50);
    Notes = field(this, "Notes", 50);
    Codes = field(this, "Codes", 25);
    Notes->setToolTip(tr("Notes for your own reference; they are not part of the fax"));
    Codes->setToolTip(tr("Codes for your own reference (a client or project, say); they are not "
                         "part of the fax"));
    PhonebookButton = new QPushButton(tr("&Phonebook"), this);
    PhonebookButton->setToolTip(tr("Choose the recipient from the Phone Book"));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setHorizontalSpacing(10);
    form->setVerticalSpacing(8);
    form->addRow(tr("Recipient"), GuardFaxText(Recipient));
    auto *numberRow = new QHBoxLayout;
    // The stretch of 1 gives spare width to the number, while the button keeps its own width at
    // the top of the row.
    numberRow->addWidget(GuardFaxText(FaxNumber), 1);
    numberRow->addWidget(PhonebookButton, 0, Qt::AlignTop);
    form->addRow(tr("Recipient Fax#"), numberRow);
    form->addRow(tr("Regarding"), GuardFaxText(Subject));
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // A row of one widget spans both columns, so the line parts what describes the fax from the
    // user's own notes and codes.
    form->addRow(line);
    form->addRow(tr("Notes"), GuardFaxText(Notes));
    form->addRow(tr("Codes"), GuardFaxText(Codes));

    Helpbutton = new QPushButton(tr("&Help"), this);
    AcceptButton = new QPushButton(tr("&Accept"), this);
    AcceptButton->setDefault(true);
    Cancelbutton = new QPushButton(tr("Cance&l"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Helpbutton);
    buttons->addStretch();
    buttons->addWidget(AcceptButton);
    buttons->addWidget(Cancelbutton);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 14);
    layout->setSpacing(16);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Accept goes through the number check instead of straight to QDialog::accept. Cancel needs no
    // check and leaves at once.
    connect(AcceptButton, &QPushButton::clicked, this, &TFaxEditor::AcceptButtonClick);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(PhonebookButton, &QPushButton::clicked, this, &TFaxEditor::PhonebookButtonClick);
    connect(Helpbutton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::EditFax); });
    InstallHelpKey(this, HelpContext::EditFax);
}

void TFaxEditor::AcceptButtonClick()
{
    // Blanks are not kept in the table: a number of blanks is no number.
    if (FaxNumber->text().trimmed().isEmpty()) {
        ShowInformation(tr("Please enter a recipient fax number"));
        FaxNumber->setFocus();
        return;
    }
    // Trimming serves the check alone: the caller gets the number as typed, with any blanks around
    // it.
    accept();
}

// Leaving the Phone Book without a choice keeps both edits as they are. A choice replaces
// recipient and number together, so that they belong to the same entry, and leaves the other edits
// alone.
void TFaxEditor::PhonebookButtonClick()
{
    QString name, number;
    if (!ChoosePhoneBookEntry(this, &name, &number))
        return;
    Recipient->setText(name);
    FaxNumber->setText(number);
}
