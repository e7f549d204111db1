#include "picker.h"

#include "common/phonebook.h"
#include "common/uihelpers.h"

#include <QPushButton>

TPhoneBook *CreatePickerWindow()
{
    auto *window = new TPhoneBook;
    if (!window->openTable()) {
        delete window;
        ShowInformation(QStringLiteral("Unable to open or create VNPB.DBF"));
        return nullptr;
    }
    window->setWindowTitle(QStringLiteral("Varnelion Printer Driver - Select Phone Number "));
    window->setChoosingMode();
    window->OKButton->setToolTip(QStringLiteral("Use this phone book entry for the current fax"));
    window->Cancelbutton->setToolTip(
        QStringLiteral("Cancel - do not use any of these phone book entries\nfor the current fax"));
    window->Helpbutton->setToolTip(QStringLiteral("Get help for the Phonebook Browser"));
    window->adjustSize();
    CentreForm(window);
    return window;
}

int RunPicker(QTextStream &out)
{
    TPhoneBook *window = CreatePickerWindow();
    if (!window)
        return PickNoPhoneBook;
    const bool accepted = window->exec() == QDialog::Accepted;
    if (accepted) {
        out << window->ChosenNumber << '\n' << window->ChosenName << '\n';
        out.flush();
    }
    delete window;
    return accepted ? PickAccepted : PickCancelled;
}
