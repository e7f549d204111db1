#include "viewprint.h"

#include "app/combinedfax.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/view/faxviewerform.h"
#include "app/view/viewprintactions.h"
#include "faxdoc/widgets/faxviewer.h"
#include "common/folders.h"
#include "common/uihelpers.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QToolBar>

#include <exception>

namespace {

// While a fax is prepared: the hourglass and the main window's status line; both come back as
// they were, whatever happens.
class PreparingFax
{
public:
    explicit PreparingFax(TMainScreen &screen)
        : m_screen(screen), m_statusShown(screen.isStatusShown())
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        show(QObject::tr("Preparing files for viewing..."));
    }
    ~PreparingFax() { restore(); }
    PreparingFax(const PreparingFax &) = delete;
    PreparingFax &operator=(const PreparingFax &) = delete;

    void show(const QString &text)
    {
        m_screen.ShowStatus(text);
        QCoreApplication::processEvents();
    }
    void restore()
    {
        if (m_restored)
            return;
        m_restored = true;
        QApplication::restoreOverrideCursor();
        if (!m_statusShown)
            m_screen.HideStatus();
    }

private:
    TMainScreen &m_screen;
    bool m_statusShown;
    bool m_restored = false;
};

// The temporary copy of the current fax; empty when the record names no file that exists.
// Throws when a file cannot be read as a fax.
QString temporaryCopy(const ListPane &list, bool received)
{
    const auto field = [&list](const char *name) {
        return list.currentValue(QLatin1String(name)).toString();
    };
    if (received) {
        const QString faxFile = field("FAXFILE");
        if (faxFile.isEmpty())
            return {};
        return BuildNormalizedFaxFile(ResolvePathCase(ReceiveFolder() + faxFile));
    }
    return BuildCombinedFaxFile(field("FAXDOC"), field("FAXCOVER"));
}

// Print all, print the current page, printer setup and the two ways of saving the fax go into
// the window's File menu before Close, and the first two also onto its button bar.
void addPrintCommands(TFaxViewer &window)
{
    auto *commands = new ViewPrintActions(
            &window, [&window] { return window.shownFile(); },
            [&window] { return static_cast<int>(window.viewer()->CurrentPage()); });
    commands->SetTitle(window.title());
    commands->SetPrinterAvailable(ViewPrintActions::SystemHasPrinter());
    QMenu *file = window.fileMenu();
    QAction *close = file->actions().value(0);
    file->insertActions(close,
                        { commands->PrintAction(), commands->PrintCurrentPageAction(),
                          commands->PrinterSetupAction() });
    file->insertSeparator(close);
    file->insertActions(close, { commands->SaveAsPdfAction(), commands->SaveAsTiffAction() });
    file->insertSeparator(close);
    window.buttonBar()->insertActions(window.printSlot(),
                                      { commands->PrintAction(), commands->SaveAsPdfAction() });
}

} // namespace

QString ReceivedFaxTitle(const QString &from, const QString &notes)
{
    return notes.isEmpty() ? from : from + QStringLiteral(" - ") + notes;
}

QString OutgoingFaxTitle(const QString &recipient, const QString &subject)
{
    QString title;
    if (!recipient.isEmpty())
        title = QStringLiteral("To: ") + recipient + QLatin1Char(' ');
    if (!subject.isEmpty())
        title += (title.isEmpty() ? QStringLiteral("Subject: ") : QStringLiteral(",   Subject: "))
                + subject;
    return title.isEmpty() ? QStringLiteral("Fax printout") : title;
}

void ViewPrintFax(TMainScreen &screen)
{
    const bool received = screen.receivedTabShown();
    const ListPane &list = received ? *screen.receivedList() : *screen.outgoingList();
    if (!list.hasCurrent()) {
        QApplication::beep();
        return;
    }
    PreparingFax preparing(screen);
    QString copy;
    try {
        copy = temporaryCopy(list, received);
    } catch (const std::exception &) {
        preparing.restore();
        ShowInformation(QObject::tr("Error opening fax file"));
        return;
    }
    if (copy.isEmpty()) {
        preparing.restore();
        ShowInformation(QObject::tr("Error - nothing to view"));
        return;
    }
    preparing.show(QObject::tr("Loading viewer..."));
    {
        TFaxViewer window(&screen);
        window.setFaxFile(copy);
        const auto field = [&list](const char *name) {
            return list.currentValue(QLatin1String(name)).toString();
        };
        window.setTitle(received ? ReceivedFaxTitle(field("FROM"), field("NOTES"))
                                 : OutgoingFaxTitle(field("RECIPIENT"), field("SUBJECT")));
        addPrintCommands(window);
        preparing.restore();
        screen.SetButtons();
        window.exec();
    }
    // The copy is ours alone; a failure to remove it is of no consequence to the user.
    QFile::remove(copy);
}
