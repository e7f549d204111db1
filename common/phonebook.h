#pragma once

#include "common/recordtable.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QTableView;
class RecordListModel;

// "Phone Book Browser": lists the phone book in name order and adds, edits and deletes entries.
// In choosing mode it also hands the selected entry back to the window that opened it.
class TPhoneBook : public QDialog
{
    Q_OBJECT

public:
    explicit TPhoneBook(QWidget *parent = nullptr);
    ~TPhoneBook() override;

    // Opens the phone book shared (so that the picker can use it at the same time); false when
    // it cannot be opened or created, and the browser is then not to be shown.
    bool openTable();
    // Shows Accept and Cancel in place of Close.
    void setChoosingMode();

    RecordTable *PhoneTable() const { return m_table.get(); }
    QTableView *PhoneGrid;
    QPushButton *Addbutton;
    QPushButton *Modifybutton;
    QPushButton *Deletebutton;
    QPushButton *Helpbutton;
    QPushButton *OKButton;
    QPushButton *Cancelbutton;
    QPushButton *Closebutton;

    QString ChosenName;
    QString ChosenNumber;

    void AddbuttonClick();
    void ModifyButtonClick();
    void DeleteButtonClick();
    void AcceptbuttonClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void updateButtons();
    int currentRow() const;
    void reloadAt(int recordNumber);

    std::unique_ptr<RecordTable> m_table;
    RecordListModel *m_model;
};

// The File menu's "Phone Book": browse and edit the phone book.
void RunPhoneBookBrowser(QWidget *parent);
// The Phonebook buttons of the fax dialogs: true with the chosen name and number when the user
// accepts an entry; false (and both left as they were) otherwise.
bool ChoosePhoneBookEntry(QWidget *parent, QString *name, QString *number);
