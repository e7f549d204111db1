/*
 * Shows the phone book in a modal dialog, either to maintain it or to pick an entry. Both entry
 * functions at the end create the dialog, call openTable and go on only if that succeeds; the
 * choosing one also calls setChoosingMode before exec. The grid shows m_model, which is pointed at
 * m_table, while changes go straight to m_table by record number. After a change reloadAt
 * refreshes the model and restores the selection. Accepting copies the current row into ChosenName
 * and ChosenNumber, which outlast exec for the caller to read.
 */
#include "phonebook.h"

#include "common/phonebookeditor.h"
#include "common/recordlistmodel.h"
#include "common/uihelpers.h"
#include "platform/helpwindow.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TPhoneBook::TPhoneBook(QWidget *parent)
    : QDialog(parent), m_model(new RecordListModel(PhoneBookColumns(), this))
{
    setWindowTitle(tr("Phone Book Browser"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    PhoneGrid = new QTableView(this);
    PhoneGrid->setModel(m_model);
    // Cells are not edited in place; changes go through TPhoneBookEditor, so that name and number
    // are saved together.
    PhoneGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    PhoneGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    PhoneGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets Tab leave the grid for the buttons instead of walking through the cells.
    PhoneGrid->setTabKeyNavigation(false);
    PhoneGrid->setAlternatingRowColors(true);
    PhoneGrid->setWordWrap(false);
    PhoneGrid->verticalHeader()->hide();
    PhoneGrid->verticalHeader()->setDefaultSectionSize(PhoneGrid->fontMetrics().height() + 8);
    PhoneGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    PhoneGrid->horizontalHeader()->setStretchLastSection(true);
    PhoneGrid->horizontalHeader()->setHighlightSections(false);
    PhoneGrid->setColumnWidth(0, PhoneGrid->fontMetrics().averageCharWidth() * 36 + 16);
    PhoneGrid->setMinimumSize(PhoneGrid->fontMetrics().averageCharWidth() * 64, 280);

    auto button = [this](const QString &text, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setToolTip(hint);
        return b;
    };
    Addbutton = button(tr("&New"), tr("Create a new phone book entry"));
    Modifybutton = button(tr("&Edit"), tr("Edit the currently selected phone book entry"));
    Deletebutton = button(tr("&Delete"), tr("Delete the currently selected phone book entry"));
    Helpbutton = button(tr("&Help"), tr("Get help for the Phone Book Browser"));
    OKButton = button(tr("&Accept"), tr("Use this phone book entry"));
    OKButton->setDefault(true);
    Cancelbutton = button(tr("Cance&l"), tr("Cancel - do not use any of these phone book entries"));
    Closebutton = button(tr("C&lose"), tr("Close the Phone Book Browser"));
    // The dialog starts in browsing mode, with Close alone; setChoosingMode swaps it for these
    // two. Close and Cancel both reject, so a caller sees no difference between them.
    OKButton->hide();
    Cancelbutton->hide();

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(Addbutton);
    buttons->addWidget(Modifybutton);
    buttons->addWidget(Deletebutton);
    buttons->addStretch();
    buttons->addWidget(Helpbutton);
    buttons->addSpacing(12);
    buttons->addWidget(OKButton);
    buttons->addWidget(Cancelbutton);
    buttons->addWidget(Closebutton);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(PhoneGrid, 1);
    layout->addLayout(buttons);

    connect(Addbutton, &QPushButton::clicked, this, &TPhoneBook::AddbuttonClick);
    connect(Modifybutton, &QPushButton::clicked, this, &TPhoneBook::ModifyButtonClick);
    connect(Deletebutton, &QPushButton::clicked, this, &TPhoneBook::DeleteButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TPhoneBook::AcceptbuttonClick);
    connect(Cancelbutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Closebutton, &QPushButton::clicked, this, &QDialog::reject);
    connect(Helpbutton, &QPushButton::clicked, this,
            [] { ShowHelp(HelpContext::PhoneBookBrowser); });
    InstallHelpKey(this, HelpContext::PhoneBookBrowser);
    // A double click stands for Accept, so it does nothing while browsing or when there is no
    // entry to accept.
    connect(PhoneGrid, &QTableView::doubleClicked, this, [this] {
        if (!OKButton->isHidden() && OKButton->isEnabled())
            AcceptbuttonClick();
    });
}

TPhoneBook::~TPhoneBook()
{
    // The model is a child of the dialog and is destroyed by the base class, after the members.
    // Without this it would still hold a pointer to a table that is already gone.
    m_model->setTable(nullptr);
}

bool TPhoneBook::openTable()
{
    m_table = OpenRecordTable(TableId::PhoneBook, false);
    if (!m_table)
        return false;
    // Order and filter are set before the model gets the table, so the first load is already
    // sorted by name and leaves out records marked as deleted.
    m_table->setOrder(QStringLiteral("NAME"));
    m_table->setFilter(QStringLiteral(".not. deleted()"));
    m_model->setTable(m_table.get());
    reloadAt(0);
    return true;
}

// Call this before exec: showEvent runs updateButtons, which sets the state of Accept only if the
// button is no longer hidden.
void TPhoneBook::setChoosingMode()
{
    Closebutton->hide();
    OKButton->show();
    Cancelbutton->show();
}

void TPhoneBook::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    updateButtons();
}

void TPhoneBook::updateButtons()
{
    // Pending events are handled inside this call, so other slots may run here. The row count is
    // read afterwards and reflects what they did.
    QCoreApplication::processEvents();
    const bool any = m_table && m_table->rowCount() > 0;
    Modifybutton->setEnabled(any);
    Deletebutton->setEnabled(any);
    // isHidden asks whether the button itself was hidden, whether or not the dialog is on screen
    // yet.
    if (!OKButton->isHidden())
        OKButton->setEnabled(any);
}

// Returns -1 without a table or rows, which the button slots answer with a beep. If there are rows
// but none is current, the first one counts as current.
int TPhoneBook::currentRow() const
{
    if (!m_table || m_model->rowCount() == 0)
        return -1;
    const QModelIndex current = PhoneGrid->currentIndex();
    return current.isValid() ? current.row() : 0;
}

// Takes a record number, not a row, because sorting by name can move a record to another row.
// Zero, or a record for which rowOfRecord gives a negative row, selects the first row; an empty
// table selects nothing. A positive number needs an open table.
void TPhoneBook::reloadAt(int recordNumber)
{
    m_model->reload();
    const int row = recordNumber > 0 ? m_table->rowOfRecord(recordNumber) : -1;
    if (m_model->rowCount() > 0) {
        const QModelIndex index = m_model->index(qMax(row, 0), 0);
        PhoneGrid->setCurrentIndex(index);
        PhoneGrid->scrollTo(index);
    }
}

void TPhoneBook::AddbuttonClick()
{
    if (!m_table)
        return;
    TPhoneBookEditor editor(this);
    editor.adjustSize();
    CentreForm(&editor);
    if (editor.exec() == QDialog::Accepted) {
        const int record = m_table->append({ { QStringLiteral("NAME"), editor.Name->text() },
                                             { QStringLiteral("PHONE"), editor.Number->text() } });
        // append reports failure as 0, and reloadAt then falls back to the first row. On success
        // the new entry is selected wherever its name sorts.
        if (record == 0)
            ShowInformation(tr("The new phone book entry could not be saved.\n\n%1")
                                    .arg(m_table->errorString()));
        reloadAt(record);
    }
    updateButtons();
}

void TPhoneBook::ModifyButtonClick()
{
    const int row = currentRow();
    if (row < 0) {
        QApplication::beep();
        return;
    }
    // Taken before the edit, since a new name can move the row. If "Adams" in row 0 becomes
    // "Young", the record number still finds the entry further down.
    const int record = m_table->recordNumber(row);
    TPhoneBookEditor editor(this);
    editor.Name->setText(m_table->value(row, QStringLiteral("NAME")).toString());
    editor.Number->setText(m_table->value(row, QStringLiteral("PHONE")).toString());
    editor.adjustSize();
    CentreForm(&editor);
    if (editor.exec() != QDialog::Accepted)
        return;
    if (!m_table->update(record,
                         { { QStringLiteral("NAME"), editor.Name->text() },
                           { QStringLiteral("PHONE"), editor.Number->text() } }))
        ShowInformation(
                tr("The phone book entry could not be saved.\n\n%1").arg(m_table->errorString()));
    // Also runs after a failed update, so that the grid shows what the table holds and not what
    // was typed.
    reloadAt(record);
}

void TPhoneBook::DeleteButtonClick()
{
    const int row = currentRow();
    if (row < 0) {
        QApplication::beep();
        return;
    }
    const QString name = m_table->value(row, QStringLiteral("NAME")).toString();
    if (AskYesNoDefaultNo(tr("Delete the current phone book entry?:\n") + name, tr("Delete"))) {
        if (!m_table->markDeleted(m_table->recordNumber(row)))
            ShowInformation(tr("The phone book entry could not be deleted.\n\n%1")
                                    .arg(m_table->errorString()));
    }
    // Selects the entry that moved up into the gap. Deleting row 4 of five leaves four rows, and
    // qMin(4, 3) gives the new last one. Deleting the only row gives -1, which is passed on as
    // record 0. After a "No" the same row stays selected.
    const int next = qMin(row, m_table->rowCount() - 1);
    reloadAt(next >= 0 ? m_table->recordNumber(next) : 0);
    updateButtons();
}

void TPhoneBook::AcceptbuttonClick()
{
    const int row = currentRow();
    if (row < 0) {
        QApplication::beep();
        return;
    }
    // Copied out before the dialog closes, because the caller has no access to the table or the
    // row.
    ChosenName = m_table->value(row, QStringLiteral("NAME")).toString();
    ChosenNumber = m_table->value(row, QStringLiteral("PHONE")).toString();
    accept();
}

// Returns without showing anything when the table cannot be opened.
void RunPhoneBookBrowser(QWidget *parent)
{
    TPhoneBook browser(parent);
    if (!browser.openTable())
        return;
    browser.adjustSize();
    CentreForm(&browser);
    browser.exec();
}

// False means either that the table did not open or that the user backed out; name and number are
// then left untouched. Both pointers must be valid, as they are written without a check once an
// entry is accepted.
bool ChoosePhoneBookEntry(QWidget *parent, QString *name, QString *number)
{
    TPhoneBook browser(parent);
    if (!browser.openTable())
        return false;
    browser.setChoosingMode();
    browser.adjustSize();
    CentreForm(&browser);
    if (browser.exec() != QDialog::Accepted)
        return false;
    *name = browser.ChosenName;
    *number = browser.ChosenNumber;
    return true;
}
