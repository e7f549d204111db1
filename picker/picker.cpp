/*
 * Builds the phone book window for choosing a recipient, runs it modally and turns the outcome
 * into text on out plus an exit code. The window is dressed and returned only once its table has
 * opened; otherwise the run ends with PickNoPhoneBook and out stays untouched. The caller of
 * CreatePickerWindow owns the window, and RunPicker deletes it on both the accept and the cancel
 * path.
 */
#include "picker.h"

#include "common/folders.h"
#include "common/phonebook.h"
#include "common/uihelpers.h"

#include <QDir>
#include <QPushButton>

TPhoneBook *CreatePickerWindow()
{
    // On a first start the home folder may not exist yet; the picker creates it as VN does.
    ForceFolder(HomeFolder());
    auto *window = new TPhoneBook;
    if (!window->openTable()) {
        delete window;
        ShowInformation(
                QStringLiteral(
                        "Unable to open or create VNPB.DBF\n\nin %1\n\nMake sure that this folder "
                        "exists and that you may write in it, then try again.")
                        .arg(QDir::toNativeSeparators(HomeFolder())));
        return nullptr;
    }
    window->setWindowTitle(QStringLiteral("Varnelion Printer Driver - Select Phone Number "));
    window->setChoosingMode();
    window->OKButton->setToolTip(QStringLiteral("Use this phone book entry for the current fax"));
    window->Cancelbutton->setToolTip(QStringLiteral(
            "Cancel - do not use any of these phone book entries\nfor the current fax"));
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
        // ChosenNumber and ChosenName belong to the window, so they are written before it is
        // deleted.
        out << window->ChosenNumber << '\n' << window->ChosenName << '\n';
        out.flush();
    }
    delete window;
    return accepted ? PickAccepted : PickCancelled;
}
