// Screenshots of VN's windows for the README, taken headless over sample tables.
//
//   vn_screenshots [folder]      (default: docs/screenshots of the source tree)
#include "app/covers/createeditquickfax.h"
#include "app/covers/previewquickfaxforms.h"
#include "app/hints.h"
#include "app/records/deletewhat.h"
#include "app/records/editreceivenotes.h"
#include "app/records/faxeditor.h"
#include "app/listpane.h"
#include "app/faxstatusform.h"
#include "app/mainscreen.h"
#include "app/modemport.h"
#include "app/modemtools.h"
#include "app/sendfaxform.h"
#include "common/radiogroup.h"
#include "faxengine/components/faxcomponents.h"
#include "app/preferences.h"
#include "app/receivemode.h"
#include "app/splashform.h"
#include "bench/app/sampledata.h"
#include "bench/app/screenshot.h"
#include "bench/app/virtualcall.h"
#include "common/folders.h"
#include "common/phonebook.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "common/enteredit.h"
#include "faxengine/faxcodes.h"
#include "platform/inifile.h"

#include <QAction>
#include <QLineEdit>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// A short name for the shared helper, which each picture below goes through.
constexpr auto save = SaveScreenshot;

// The Covers folder of the screenshots: the shipped templates when the tree has them, otherwise
// a few stand-ins with drawn preview pictures, so the chooser has something to show.
void fillCoversFolder()
{
    // File names are appended directly to CoversFolder() below, so its result has to end with a
    // separator.
    ForceFolder(CoversFolder());
    const QDir shipped(QStringLiteral(VN_SOURCE_DIR "/resources/covers"));
    const QStringList files = shipped.entryList(QDir::Files);
    // Copying needs no check for existing files here: main points the home folder at a new
    // temporary one, and QFile::copy would not overwrite.
    if (!files.isEmpty()) {
        for (const QString &file : files)
            QFile::copy(shipped.filePath(file), CoversFolder() + file);
        return;
    }
    const struct
    {
        const char *name;
        const char *description;
    } covers[] = { { "vn0001", "Plain business cover" },
                   { "vn0002", "Modern cover" },
                   { "vn0003", "Formal letterhead" } };
    for (const auto &cover : covers) {
        QImage page(816, 1056, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        painter.setPen(QPen(Qt::black, 3));
        painter.drawLine(120, 200, 700, 200);
        QFont title(QStringLiteral("Arial"), 40, QFont::Bold);
        painter.setFont(title);
        painter.drawText(QRect(120, 110, 580, 80), Qt::AlignLeft | Qt::AlignBottom,
                         QStringLiteral("FAX"));
        painter.setFont(QFont(QStringLiteral("Arial"), 12));
        const char *labels[] = { "To:", "Fax:", "From:", "Date:", "Re:" };
        // Rows are 44 pixels apart, with baselines at 260, 304, 348, 392 and 436, and each rule
        // lies 4 pixels below its label. The last one ends above the message box, which starts at
        // 500. The count has to match labels.
        for (int i = 0; i < 5; ++i) {
            painter.drawText(120, 260 + i * 44, QLatin1String(labels[i]));
            painter.drawLine(220, 264 + i * 44, 700, 264 + i * 44);
        }
        painter.drawRect(120, 500, 580, 420);
        // Painting has to be finished before save reads the image; otherwise the painter would
        // stay active until the end of the loop body.
        painter.end();
        page.save(CoversFolder() + QLatin1String(cover.name) + QStringLiteral(".bmp"), "BMP");
        QFile templateFile(CoversFolder() + QLatin1String(cover.name) + QStringLiteral(".fct"));
        // Opening for writing is enough to create the file, which stays empty. The chooser picture
        // in main selects vn0001.fct by name.
        templateFile.open(QIODevice::WriteOnly);
        QFile description(CoversFolder() + QLatin1String(cover.name) + QStringLiteral(".des"));
        if (description.open(QIODevice::WriteOnly))
            description.write(QByteArray(cover.description) + "\r\n");
    }
}

} // namespace

// Sets up a temporary home folder with settings and sample tables, then opens the windows one
// after another and saves a picture of each. There is no app.exec(); events run in the waiting
// loop, in the save helper and during the virtual call.
int main(int argc, char *argv[])
{
    // Has to precede QApplication, which loads its platform plugin on construction. A platform
    // chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallProgramStyle();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(VN_SOURCE_DIR "/docs/screenshots");
    QDir().mkpath(folder);

    QTemporaryDir home;
    // Comes before IniFilePath() and the tables are used, so that the run works in the temporary
    // folder and not on the user's own settings and faxes.
    SetHomeFolderOverride(home.path());
    IniFile ini(IniFilePath());
    ini.writeInteger(QStringLiteral("Modem"), QStringLiteral("ComPort"), 1);
    ini.writeString(QStringLiteral("User"), QStringLiteral("Name"),
                    QStringLiteral("Maria Lindqvist"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Company"),
                    QStringLiteral("Lindqvist Design AB"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Fax"),
                    QStringLiteral("+46 8 555 0142"));
    ini.writeString(QStringLiteral("User"), QStringLiteral("Voice"),
                    QStringLiteral("+46 8 555 0140"));
    // Written out before the main window and the dialogs are created, since these take their
    // values from the settings.
    ini.save();
    QString error;
    // Fourteen phone book entries stay below the sixteen sample names, so no name appears twice in
    // that picture.
    if (!FillSampleTables(300, 120, 14, &error)) {
        std::fprintf(stderr, "cannot fill the tables: %s\n", qPrintable(error));
        return 1;
    }

    TMainScreen window;
    SetMainForm(&window);
    window.resize(1180, 660);
    window.show();
    // Startup goes on in the event loop, so events are processed by hand, up to 5 ms a turn, until
    // the window reports that it has started.
    while (!window.isStarted())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // Both are looked up by object name, so renaming either in the main window needs the same
    // change here.
    auto *showArchived = window.findChild<QAction *>(QStringLiteral("mnuShowArchived"));
    auto *tabs = window.findChild<QTabBar *>(QStringLiteral("TabSet1"));
    window.outgoingList()->view()->selectRow(2);
    // From here on ok collects the results with &=, which still evaluates its right side after a
    // failure: one picture that cannot be written does not stop the others, but the exit code
    // becomes 1.
    bool ok = save(&window, folder, "main-outgoing.png");
    showArchived->trigger();
    window.outgoingList()->view()->selectRow(4);
    ok &= save(&window, folder, "main-archived.png");
    // The same action a second time, to undo the first before the incoming list is shown.
    showArchived->trigger();
    tabs->setCurrentIndex(1);
    window.receivedList()->view()->selectRow(1);
    ok &= save(&window, folder, "main-incoming.png");
    tabs->setCurrentIndex(0);

    // Receive mode in the middle of a call, as its status line shows it.
    window.receiveMode()->setOn(true);
    // The line is composed from a made-up caller and page number; no call has to reach this stage
    // for the picture.
    window.ShowStatus(
            ReceiveStatusLine(FaxStatus::GettingPageData, QStringLiteral("+1 555 0100"), 2));
    ok &= save(&window, folder, "main-receive.png");
    // Status line and receive mode are put back before the dialogs, which use this window as
    // parent.
    window.HideStatus();
    window.receiveMode()->setOn(false);

    {
        TPhoneBook browser(&window);
        browser.openTable();
        browser.show();
        ok &= save(&browser, folder, "phonebook.png");
    }
    {
        TPreferences preferences(&window);
        preferences.presetFromSettings();
        preferences.show();
        ok &= save(&preferences, folder, "preferences.png");
    }
    {
        TSendFaxForm send(&window);
        send.setWindowTitle(
                QStringLiteral("Send Fax: [To: Bob Smith ,   Subject: Quarterly report]"));
        send.presetFromSettings();
        // Set after presetFromSettings, so that the preset cannot replace it.
        send.DialNumber = QStringLiteral("555-0100");
        send.show();
        ok &= save(&send, folder, "send.png");
    }
#ifdef VNVMODEM_PATH
    {
        // The status window during a real call through the virtual modem, on the second page.
        VirtualModem modem;
        const QString fax = home.filePath(QStringLiteral("call.apf"));
        // The fax is written only once the modem has started. If either step fails, the block is
        // skipped and ok stays as it was, so the run goes on without this picture.
        if (modem.start(QStringLiteral(VNVMODEM_PATH), home.path()) && WriteSampleFax(fax, 2)) {
            TSendFaxForm send(&window);
            ShowSendFormForCall(send, fax);
            bool taken = false;
            // Runs the call in a nested event loop and returns when the attempt ends or after two
            // minutes.
            RunSendAttempt(
                    send,
                    [&] {
                        TVfSendFax *f = send.sendFax();
                        // Waits for page 2 with more than a third of it sent, so the window shows
                        // progress: with a page length of 30000 the picture is taken from 10001
                        // bytes on. The length is tested first because it may still be zero.
                        if (!taken && f->CurrentPage() == 2 && f->PageLength() > 0
                            && f->BytesTransferred() * 3 > f->PageLength()) {
                            // Set before the grab, which processes events and could let another
                            // status report in here.
                            taken = true;
                            ok &= save(send.statusDisplay()->form(), folder, "faxstatus.png");
                            // The rest of the call is not needed; cancelling lets the attempt end
                            // early instead of sending the whole page.
                            f->RequestCancel();
                        }
                    },
                    120000);
            // An attempt that never got as far as the picture counts as a failure.
            ok &= taken;
        }
    }
#endif
    {
        // The tools as they open; their scans run only once shown modally.
        ModemPort port = CreateModemPort();
        TFindModemForm find(*port, 1, &window);
        // The form is not shown: QWidget::grab also renders a hidden widget, and showing it
        // modally would start the scan.
        ok &= save(&find, folder, "findmodem.png");
        TVfSendFax fax;
        TCheckFaxClassForm check(*port, fax, 1, &window);
        ok &= save(&check, folder, "checkfaxclass.png");
        TResetModemForm reset(&window);
        reset.ComPort->setItemIndex(0);
        reset.ResetString->setText(QStringLiteral("AT&F"));
        reset.ResetAfterString->setText(QStringLiteral("ATZ"));
        reset.show();
        ok &= save(&reset, folder, "modemreset.png");
    }
    {
        TSplashform about(&window);
        // The splash form doubles as the About box; the button is made visible for that.
        about.Okbutton->setVisible(true);
        about.show();
        ok &= save(&about, folder, "about.png");
    }
    // The folder has to be filled before the chooser further down is pointed at it.
    fillCoversFolder();
    ReadSettings();
    {
        TCreateEditQuickFax editor(&window);
        editor.Recipient->setText(QStringLiteral("Jonas Berg"));
        editor.RecipientFax->setText(QStringLiteral("+46 31 555 0187"));
        editor.Regarding->setText(QStringLiteral("Revised floor plans"));
        editor.FaxMessage->setPlainText(QStringLiteral(
                "Dear Jonas,\n\nplease find the revised floor plans for the second storey "
                "attached.\nThe changes to the stairwell are marked in red.\n\nBest regards,\n"
                "Maria"));
        editor.Notes->setText(QStringLiteral("Follow up on Friday"));
        editor.Codes->setText(QStringLiteral("P-2041"));
        editor.cUrgent->setChecked(true);
        editor.cPleaseReply->setChecked(true);
        editor.show();
        ok &= save(&editor, folder, "cover-editor.png");
    }
    {
        TPreviewQuickFaxForms chooser(&window);
        chooser.setDirectory(CoversFolder());
        chooser.SelectedName = QStringLiteral("vn0001.fct");
        chooser.resize(720, 560);
        chooser.show();
        ok &= save(&chooser, folder, "cover-chooser.png");
    }
    {
        TFaxEditor editor(&window);
        editor.Recipient->setText(QStringLiteral("Jonas Berg"));
        editor.FaxNumber->setText(QStringLiteral("+46 31 555 0187"));
        editor.Subject->setText(QStringLiteral("Signed contract"));
        editor.Notes->setText(QStringLiteral("Original by post"));
        editor.Codes->setText(QStringLiteral("P-2041"));
        editor.show();
        ok &= save(&editor, folder, "fax-editor.png");
    }
    {
        TEditReceiveNotes notes(&window);
        notes.Descript->setText(QStringLiteral("From: +46 8 555 0199"));
        notes.Notes->setText(QStringLiteral("Answered by phone on Tuesday"));
        notes.show();
        ok &= save(&notes, folder, "received-notes.png");
    }
    {
        TDeleteWhat dialog(&window);
        dialog.show();
        ok &= save(&dialog, folder, "delete-fax.png");
    }
    window.close();
    return ok ? 0 : 1;
}
