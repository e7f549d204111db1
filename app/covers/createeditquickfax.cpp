/*
 * Lets the user edit the values of one cover sheet and checks them, but stores none of them
 * itself. The caller fills the public fields and the setters, runs the dialog and, once it is
 * accepted, reads the same fields back. The template name lives in m_templateName with a label
 * that mirrors it, while the sender's details belong to ProgramSettings and appear here only as a
 * tooltip. The Phonebook, template and sender buttons each open a further dialog and bring its
 * result back into this one.
 */
#include "createeditquickfax.h"

#include "app/covers/previewquickfaxforms.h"
#include "app/preferences.h"
#include "common/enteredit.h"
#include "common/faxtext.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxdoc/cover/coverbuilder.h"
#include "platform/helpwindow.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString withBreaks(const char *text)
{
    // The hint texts mark their line breaks with \r, while a tooltip breaks at \n.
    return QString::fromLatin1(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

TEnterEdit *enterEdit(QWidget *parent, const char *name, int maxLength, const QString &hint)
{
    auto *edit = new TEnterEdit(parent);
    edit->setObjectName(QLatin1String(name));
    // A maxLength of 0 leaves the field's own limit alone; here only Notes (50) and Codes (25) set
    // one.
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    edit->setToolTip(hint);
    return edit;
}

QCheckBox *flagBox(QWidget *parent, const char *name, const QString &text)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(withBreaks("Click the appropriate importance flags - these\rwill be used to "
                               "create the fax cover sheet"));
    return box;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    MakeBold(label);
    return label;
}

} // namespace

// Creates the input fields first, then lays out two columns above a row of buttons, and sets the
// tab order and connections last. These last steps use the widget pointers, so a new widget has to
// be created before them.
TCreateEditQuickFax::TCreateEditQuickFax(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("Fax Cover Sheet Editor"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    QFont arial = font();
    arial.setFamily(QStringLiteral("Arial"));
    setFont(arial);

    Recipient = enterEdit(this, "Recipient", 0, tr("Enter the recipient of the fax here"));
    RecipientFax =
            enterEdit(this, "RecipientFax", 0,
                      withBreaks("Enter the fax number of the recipient here. You\rcan "
                                 "also click on the Phonebook button to \rselect an entry."));
    Regarding = enterEdit(this, "Regarding", 0,
                          withBreaks("Enter the 'regarding' or 'subject' of the fax\rcover sheet"));
    FaxMessage = new QPlainTextEdit(this);
    FaxMessage->setObjectName(QStringLiteral("FaxMessage"));
    FaxMessage->setToolTip(
            withBreaks("Type in the message or body of the fax \rcover sheet here."));
    FaxMessage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next field instead of putting a tab character into the message.
    FaxMessage->setTabChangesFocus(true);
    FaxMessage->setMinimumSize(360, 170);
    const QString ownReference = tr("For your own reference; not printed on the fax");
    Notes = enterEdit(this, "Notes", 50, ownReference);
    Codes = enterEdit(this, "Codes", 25, ownReference);

    AddressButton = new QPushButton(tr("&Phonebook"), this);
    AddressButton->setToolTip(tr("Click here to access the Phone Book"));

    auto *fields = new QFormLayout;
    fields->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    fields->setHorizontalSpacing(10);
    fields->setVerticalSpacing(8);
    // The layout gets what GuardFaxText returns, not the pointer passed to it. Follow the same
    // pattern for a new text field.
    fields->addRow(tr("&Recipient"), GuardFaxText(Recipient));
    auto *faxRow = new QHBoxLayout;
    faxRow->addWidget(GuardFaxText(RecipientFax), 1);
    faxRow->addWidget(AddressButton, 0, Qt::AlignTop);
    // This row is a layout, and QFormLayout gives a label a buddy only when the row holds a
    // widget. The label is therefore made by hand, so that its shortcut reaches the number field
    // and not the button.
    auto *faxLabel = new QLabel(tr("Recipient &Fax Number"), this);
    faxLabel->setBuddy(RecipientFax);
    fields->addRow(faxLabel, faxRow);
    fields->addRow(tr("Re&garding"), GuardFaxText(Regarding));
    // Made by hand so that it lines up with the top of the tall message box; the buddy then has to
    // be set by hand too.
    auto *messageLabel = new QLabel(tr("&Message"), this);
    messageLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    QWidget *messageField = GuardFaxText(FaxMessage);
    messageLabel->setBuddy(messageField);
    fields->addRow(messageLabel, messageField);
    fields->addRow(tr("&Notes"), GuardFaxText(Notes));
    fields->addRow(tr("C&odes"), GuardFaxText(Codes));
    for (QWidget *edit : { static_cast<QWidget *>(Recipient), static_cast<QWidget *>(Regarding) })
        edit->setMinimumWidth(fontMetrics().averageCharWidth() * 40);

    // Right column: flags, template, sender.
    auto *flagsGroup = new QGroupBox(tr("Importance Flags"), this);
    cUrgent = flagBox(flagsGroup, "cUrgent", tr("Urgent"));
    cForReview = flagBox(flagsGroup, "cForReview", tr("For Review"));
    cPleaseComment = flagBox(flagsGroup, "cPleaseComment", tr("Please Comment"));
    cPleaseReply = flagBox(flagsGroup, "cPleaseReply", tr("Please Reply"));
    cPleaseRecycle = flagBox(flagsGroup, "cPleaseRecycle", tr("Please Recycle"));
    auto *flagsColumn = new QVBoxLayout(flagsGroup);
    for (QCheckBox *box : { cUrgent, cForReview, cPleaseComment, cPleaseReply, cPleaseRecycle })
        flagsColumn->addWidget(box);

    auto *templateGroup = new QGroupBox(tr("Cover Template"), this);
    CurrentQFileLabel = new QLabel(templateGroup);
    CurrentQFileLabel->setObjectName(QStringLiteral("CurrentQFileLabel"));
    MakeBold(CurrentQFileLabel);
    ExplorerButton1 = new QPushButton(tr("&Select Fax Cover Template"), templateGroup);
    auto *templateColumn = new QVBoxLayout(templateGroup);
    templateColumn->addWidget(new QLabel(tr("Using Fax Cover Template:"), templateGroup));
    templateColumn->addWidget(CurrentQFileLabel);
    templateColumn->addWidget(ExplorerButton1);

    auto *senderGroup = new QGroupBox(tr("Sender"), this);
    ChangeSenderInfoButton = new QPushButton(tr("&Change Sender Info"), senderGroup);
    auto *senderColumn = new QVBoxLayout(senderGroup);
    senderColumn->addWidget(ChangeSenderInfoButton);

    auto *right = new QVBoxLayout;
    right->setSpacing(10);
    right->addWidget(flagsGroup);
    right->addWidget(templateGroup);
    right->addWidget(senderGroup);
    // Takes up the spare height, so the three groups stay together at the top.
    right->addStretch();

    Helpbutton = new QPushButton(tr("&Help"), this);
    OkButton = new QPushButton(tr("&Save"), this);
    OkButton->setDefault(true);
    OkButton->setToolTip(tr("Save changes"));
    Cancelbutton = new QPushButton(tr("Cance&l"), this);
    Cancelbutton->setToolTip(tr("Cancel changes"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Helpbutton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(Cancelbutton);

    auto *left = new QVBoxLayout;
    left->addWidget(sectionTitle(tr("Cover sheet"), this));
    left->addLayout(fields);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(18);
    columns->addLayout(left, 1);
    columns->addLayout(right, 0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 14, 18, 14);
    layout->setSpacing(14);
    layout->addLayout(columns);
    layout->addLayout(buttons);
    // Ties the dialog to the size its layout asks for: the user cannot resize it, and it follows
    // when its contents grow, for example with a longer template name.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The keyboard order is not the order on screen: the Phonebook button stands beside the fax
    // number but is reached after the flags, so that typing runs straight through the text fields.
    // A new widget needs its place in this list.
    QWidget *order[] = { Recipient,    RecipientFax,    Regarding,
                         FaxMessage,   Notes,           Codes,
                         cUrgent,      cForReview,      cPleaseComment,
                         cPleaseReply, cPleaseRecycle,  AddressButton,
                         Helpbutton,   ExplorerButton1, ChangeSenderInfoButton,
                         OkButton,     Cancelbutton };
    // Each call links a widget to the one before it, so the loop starts at 1: 17 widgets make 16
    // links.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(OkButton, &QPushButton::clicked, this, &TCreateEditQuickFax::OkButtonClick);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(AddressButton, &QPushButton::clicked, this, &TCreateEditQuickFax::AddressButtonClick);
    connect(ExplorerButton1, &QPushButton::clicked, this,
            &TCreateEditQuickFax::ExplorerButton1Click);
    connect(ChangeSenderInfoButton, &QPushButton::clicked, this,
            &TCreateEditQuickFax::ChangeSenderInfoButtonClick);
    connect(Helpbutton, &QPushButton::clicked, this, [] { ShowHelp(HelpContext::CoverEditor); });
    InstallHelpKey(this, HelpContext::CoverEditor);

    // Shows the default name in the label, which has to exist by now.
    setTemplateName(m_templateName);
}

// Changes the name and its label together, so that the dialog shows the template that
// templateName() returns.
void TCreateEditQuickFax::setTemplateName(const QString &name)
{
    m_templateName = name;
    CurrentQFileLabel->setText(name);
}

QStringList TCreateEditQuickFax::messageLines() const
{
    QString text = FaxMessage->toPlainText();
    // Splitting an empty text would give one empty line, and OkButtonClick would then take an
    // empty box for a message.
    if (text.isEmpty())
        return {};
    // "A\nB\n" gives the two lines A and B; "A\n\n" gives A and one empty line, as only the last
    // break is dropped.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1); // a break at the very end starts no line of its own
    return text.split(QLatin1Char('\n'));
}

void TCreateEditQuickFax::setMessageLines(const QStringList &lines)
{
    // An empty list joins to an empty text and so clears the box.
    FaxMessage->setPlainText(lines.join(QLatin1Char('\n')));
}

// The counterpart of takeFlags. A flag added to one has to be added to the other, or it is lost
// between loading and saving a cover.
void TCreateEditQuickFax::setFlags(const TCoverValues &values)
{
    cUrgent->setChecked(values.Urgent);
    cForReview->setChecked(values.ForReview);
    cPleaseComment->setChecked(values.PleaseComment);
    cPleaseReply->setChecked(values.PleaseReply);
    cPleaseRecycle->setChecked(values.PleaseRecycle);
}

// Writes the five flags and nothing else, so a caller may fill the other values before or after.
void TCreateEditQuickFax::takeFlags(TCoverValues *values) const
{
    values->Urgent = cUrgent->isChecked();
    values->ForReview = cForReview->isChecked();
    values->PleaseComment = cPleaseComment->isChecked();
    values->PleaseReply = cPleaseReply->isChecked();
    values->PleaseRecycle = cPleaseRecycle->isChecked();
}

void TCreateEditQuickFax::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The constructor does not set this hint, and the settings may have changed since an earlier
    // showing, so it is made anew each time.
    showSenderHint();
    CurrentQFileLabel->setText(m_templateName);
}

void TCreateEditQuickFax::showSenderHint()
{
    const TProgramSettings &s = ProgramSettings;
    const QStringList sender{ s.UserName, s.Company, s.StationId, s.VoiceNumber };
    // One filled entry out of the four is enough to show the list instead of the "none" text.
    const bool none = std::all_of(sender.begin(), sender.end(),
                                  [](const QString &line) { return line.isEmpty(); });
    ChangeSenderInfoButton->setToolTip(none ? tr("No sender information entered")
                                            : sender.join(QLatin1Char('\n')));
}

void TCreateEditQuickFax::OkButtonClick()
{
    // Shows the reason and puts the cursor into the field to correct. Every refusal returns before
    // accept(), so the dialog stays open with its entries; the checks run from top to bottom and
    // only the first failure is shown.
    auto refuse = [](QWidget *field, const QString &message) {
        ShowInformation(message);
        field->setFocus();
    };
    if (Recipient->text().isEmpty())
        return refuse(Recipient, tr("Please enter a recipient"));
    // Blanks are not kept in the table: a number of blanks is no number.
    if (RecipientFax->text().trimmed().isEmpty())
        return refuse(RecipientFax, tr("Please enter a recipient fax number"));
    // Either of the two is enough: a subject without a message passes, and so does a message
    // without a subject.
    if (Regarding->text().isEmpty() && messageLines().isEmpty())
        return refuse(Regarding,
                      tr("Please enter text for the \"regarding\" field\nand/or enter a message"));
    // Only closes the dialog with Accepted; the caller reads the fields afterwards and does the
    // saving.
    accept();
}

void TCreateEditQuickFax::AddressButtonClick()
{
    QString name, number;
    // Without a choice both fields keep what was typed. With one, both are replaced together, so
    // name and number come from the same entry.
    if (!ChoosePhoneBookEntry(this, &name, &number))
        return;
    Recipient->setText(name);
    RecipientFax->setText(number);
}

void TCreateEditQuickFax::ExplorerButton1Click()
{
    TPreviewQuickFaxForms chooser(this);
    CentreForm(&chooser);
    chooser.setDirectory(CoversFolder());
    // SelectedName works both ways: it carries the current template in and the chosen one out. It
    // is read back only after Accepted, so cancelling keeps the current template.
    chooser.SelectedName = m_templateName;
    if (chooser.exec() == QDialog::Accepted)
        m_templateName = chooser.SelectedName;
    CurrentQFileLabel->setText(m_templateName);
}

void TCreateEditQuickFax::ChangeSenderInfoButtonClick()
{
    ExecuteSenderInfo(this);
    // The settings are the only source of the hint, so it is rebuilt however the sender dialog
    // ended.
    showSenderHint();
}
