/*
 * Provides the modem dialogs: a scan of Com1 to Com6 and USB serial devices for a modem, a query
 * of the fax classes a modem offers, and the sending of reset strings. Port work runs in the
 * port's thread through FaxEngineThread, and the continuation given with it updates the window, so
 * each step starts from the end of the one before. Results pass between the two sides in shared
 * objects that both lambdas hold. While work is under way a dialog refuses to be dismissed. The
 * functions at the end run the dialogs for a calling window, offer what was found for its radio
 * groups, and register the three tools with the preferences window.
 */
#include "app/modemtools.h"

#include "app/preferences.h"
#include "common/folders.h"
#include "common/radiogroup.h"
#include "common/settings.h"
#include "common/uihelpers.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/faxcodes.h"
#include "faxengine/faxenginethread.h"
#include "faxengine/porthelpers.h"
#include "faxengine/portmap.h"
#include "faxengine/vfcomport.h"
#include "platform/helpwindow.h"
#include "platform/inifile.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr int FindModemTicks = 18;
// A factory reset is given twice the count that a plain "AT" gets during the scan.
constexpr int FactoryResetTicks = 36;

QString withBreaks(QString text)
{
    // The hint texts mark their line breaks with a carriage return, while Qt breaks a tool tip's
    // line at a line feed.
    return text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

QLabel *namedLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// The layout both scanning windows share: what is being tested, the status text, and an Ok
// button (hidden until the work is over) that closes the window.
QPushButton *layOutToolWindow(QDialog *window, QWidget *tested, QLabel *status)
{
    auto *ok = new QPushButton(QObject::tr("Ok"), window);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->hide();
    QObject::connect(ok, &QPushButton::clicked, window, &QDialog::accept);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(tested);
    layout->addWidget(status);
    layout->addLayout(buttons);
    return ok;
}

// What one port said to "AT": the open's error code (0 when it opened), whether "OK" came, and
// the text of a failure other than an open error.
struct ProbeResult
{
    int openCode = 0;
    bool answered = false;
    QString failure;
};

// In the port's thread: opens the port as it is set, asks "AT" and closes it again.
ProbeResult ProbePort(TVfComPort &port)
{
    ProbeResult result;
    try {
        // A failed open is reported as a code and a thrown exception as text. If open() throws,
        // openCode is still 0, so a reader of the result has to look at failure first.
        result.openCode = port.open();
        if (result.openCode == 0)
            result.answered = WriteLineWaitOk(port, "AT", FindModemTicks);
    } catch (const std::exception &failure) {
        result.failure = QString::fromLocal8Bit(failure.what());
    }
    // Reached after a success, an open error and an exception alike, so the next probe can set
    // another number or device on the same port object.
    port.close();
    return result;
}

// Turns a probe into the text shown after the port's name. inUse is only ever set here, never
// cleared, so one flag can be passed for a whole scan and tells at the end whether some port was
// busy. For example, open code 0 without an "OK" gives "Unknown" and leaves the flag as it was.
QString ProbeText(const ProbeResult &result, bool &inUse)
{
    // Comes before the switch because a probe that threw may still carry open code 0 and would
    // otherwise read as "Unknown".
    if (!result.failure.isEmpty())
        return QStringLiteral("ERROR: ") + result.failure;
    switch (result.openCode) {
    case 0:
        return result.answered ? QStringLiteral("MODEM") : QStringLiteral("Unknown");
    case FaxError::PortInUse:
    case FaxError::PortAlreadyOpen:
        inUse = true;
        return QStringLiteral("Port is already open (could be modem)");
    case FaxError::NoSuchPort:
        return QStringLiteral("Port does not exist");
    default: {
        const std::string text = ErrorText(result.openCode);
        return text.empty() ? QStringLiteral("Unknown Error") : QString::fromStdString(text);
    }
    }
}

QString CandidateName(const SerialCandidate &candidate)
{
    return candidate.byIdName.isEmpty()
            ? candidate.device
            : candidate.device + QStringLiteral(" (") + candidate.byIdName + QLatin1Char(')');
}

// Resolves links so that two names of one device compare equal. Qt returns an empty string for a
// path that does not exist; the path itself is kept then, so that a mapping to an unplugged device
// stays distinguishable from others.
QString Canonical(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// Holds the replacement for the /dev listing. It starts out empty, which makes testPort fall back
// to UsbSerialDevices.
std::function<QList<SerialCandidate>()> &usbDeviceSource()
{
    static std::function<QList<SerialCandidate>()> source;
    return source;
}

} // namespace

// Replaces the listing of USB devices for later scans; passing an empty function brings back the
// listing of /dev.
void SetUsbSerialDeviceSource(std::function<QList<SerialCandidate>()> source)
{
    usbDeviceSource() = std::move(source);
}

// Lists the ttyACM and ttyUSB nodes of /dev by name and looks up a by-id link for each. Without a
// by-id folder the list of links is empty and the devices are returned with their plain path only.
QList<SerialCandidate> UsbSerialDevices()
{
    QList<SerialCandidate> devices;
    const QDir dev(QStringLiteral("/dev"));
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    // Device nodes are not regular files, so QDir lists them only with the System filter.
    for (const QString &name :
         dev.entryList({ QStringLiteral("ttyACM*"), QStringLiteral("ttyUSB*") }, QDir::System,
                       QDir::Name)) {
        SerialCandidate candidate{ dev.filePath(name), {} };
        // A link belongs to the device it resolves to: one that leads to /dev/ttyUSB0 names the
        // candidate with that path. If several links lead to the same device, the last in name
        // order is kept.
        for (const QFileInfo &link : links)
            if (link.canonicalFilePath() == candidate.device)
                candidate.byIdName = link.fileName();
        devices.append(candidate);
    }
    return devices;
}

// Expects a port that is already open. An exception from the port counts as a modem that did not
// confirm, so callers have only one kind of failure to handle.
bool ResetModemToFactory(TVfComPort &port)
{
    try {
        return WriteLineWaitOk(port, "AT&F", FactoryResetTicks);
    } catch (const std::exception &) {
        return false;
    }
}

// ---- Find Modem

TFindModemForm::TFindModemForm(TVfComPort &port, int preferredCom, QWidget *parent)
    : QDialog(parent), m_port(port), m_preferredCom(preferredCom)
{
    setObjectName(QStringLiteral("FindModemForm"));
    setWindowTitle(tr("Finding Modem...Please wait"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // With the close button gone, Escape is the remaining way to dismiss the window early, and
    // reject() blocks that during the scan.
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto *ports = new QGroupBox(tr("Communications Ports:"), this);
    m_portColumn = new QVBoxLayout(ports);
    // Labels are indexed from 0 and ports numbered from 1: Label[0] belongs to Com 1 and Label[5]
    // to Com 6. testPort relies on the same offset.
    for (int i = 0; i < 6; ++i) {
        Label[i] =
                namedLabel(tr("Com %1:").arg(i + 1), QStringLiteral("Label%1").arg(i + 1), ports);
        m_portColumn->addWidget(Label[i]);
    }
    Label7 = namedLabel(tr("Testing Communications ports...please wait."), QStringLiteral("Label7"),
                        this);
    Label7->setWordWrap(true);
    Label7->setMinimumWidth(360);
    // Reserves four lines at once, because the closing messages are much longer than the text
    // shown during the scan.
    Label7->setMinimumHeight(Label7->fontMetrics().height() * 4);
    OkButton = layOutToolWindow(this, ports, Label7);
}

void TFindModemForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can receive more than one show event; the flag lets only the first start the scan.
    // The port is then never probed by two chains at the same time.
    if (!m_started) {
        m_started = true;
        FormActivate();
    }
}

void TFindModemForm::reject()
{
    // Escape closes the window only once the scan is over.
    if (!m_scanning)
        QDialog::reject();
}

// Sets the scan's state and starts the chain testPort, testExtraDevice, endScan. The wait cursor
// set here is taken back in endScan, which the chain has to reach exactly once, since Qt keeps
// override cursors on a stack.
void TFindModemForm::FormActivate()
{
    Found = -1;
    m_inUseSeen = false;
    m_scanning = true;
    OkButton->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TVfComPort *port = &m_port;
    const QString home = HomeFolder();
    // The trace and log names are set in the port's thread, and the first probe starts from the
    // continuation, so they are in place before any port is opened.
    FaxEngineThread::RunInThreadOfThen(
            port,
            [port, home] {
                port->setTraceName(home + QStringLiteral("VNTEST.TRC"));
                port->setLogName(home + QStringLiteral("VNTEST.LOG"));
            },
            this, [this] { testPort(0); });
}

// Probes one Com port and calls itself for the next from the continuation. A loop would have to
// wait for each probe and freeze the window; here the event loop runs in between. Indexes 0 to 5
// are Com 1 to Com 6, and index 6 moves on to the USB devices.
void TFindModemForm::testPort(int index)
{
    if (index == 6) {
        // Ports that Com1..Com6 already stand for are not tried twice.
        QStringList mapped;
        // Compares resolved paths on both sides: if Com 2 is mapped to a by-id link that leads to
        // /dev/ttyUSB0, the candidate /dev/ttyUSB0 is left out.
        for (int n = 1; n <= 6; ++n)
            mapped.append(Canonical(ComPortDevicePath(IniFilePath(), n)));
        m_extra.clear();
        const auto &source = usbDeviceSource();
        for (const SerialCandidate &candidate : source ? source() : UsbSerialDevices())
            if (!mapped.contains(Canonical(candidate.device)))
                m_extra.append(candidate);
        testExtraDevice(0);
        return;
    }
    const int number = index + 1;
    Label[index]->setText(tr("Com %1: TESTING").arg(number));
    TVfComPort *port = &m_port;
    // Shared by both lambdas because this function has returned by the time they run. The probe
    // fills it first and the continuation reads it afterwards, so the two threads do not use it at
    // once.
    auto result = std::make_shared<ProbeResult>();
    FaxEngineThread::RunInThreadOfThen(
            port,
            [port, number, result] {
                // The device name is emptied so that this probe goes by Com number and not by a
                // name set earlier.
                port->setDeviceName(QString());
                port->setComNumber(number);
                *result = ProbePort(*port);
            },
            this,
            [this, index, result] {
                const QString text = ProbeText(*result, m_inUseSeen);
                // The first port that answers is kept. The scan still goes on, so every label gets
                // its result and the busy flag covers all ports.
                if (result->answered && Found == -1)
                    Found = index + 1;
                Label[index]->setText(tr("Com %1: ").arg(index + 1) + text);
                testPort(index + 1);
            });
}

// Does for m_extra what testPort does for the numbered ports, adding a label for each device as
// its turn comes. An empty list goes straight to endScan.
void TFindModemForm::testExtraDevice(int index)
{
    if (index >= m_extra.size()) {
        endScan();
        return;
    }
    const SerialCandidate candidate = m_extra[index];
    auto *label = namedLabel(CandidateName(candidate) + tr(": TESTING"),
                             QStringLiteral("Device%1").arg(index + 1), this);
    m_extraLabels.append(label);
    m_portColumn->addWidget(label);
    TVfComPort *port = &m_port;
    auto result = std::make_shared<ProbeResult>();
    FaxEngineThread::RunInThreadOfThen(
            port,
            [port, candidate, result] {
                port->setDeviceName(candidate.device);
                *result = ProbePort(*port);
                // Undoes the device name in the same task, so that the port goes by its Com number
                // again for whoever uses it next.
                port->setDeviceName(QString());
            },
            this,
            [this, index, label, candidate, result] {
                label->setText(CandidateName(candidate) + QStringLiteral(": ")
                               + ProbeText(*result, m_inUseSeen));
                // Keeps an index into m_extra, not a Com number. Found stays -1 until the user
                // accepts a mapping, since the device has no Com number before that.
                if (result->answered && m_extraFound == -1)
                    m_extraFound = index;
                testExtraDevice(index + 1);
            });
}

void TFindModemForm::endScan()
{
    // Comes first, so that the question offerMapping may ask is not shown under a wait cursor.
    QApplication::restoreOverrideCursor();
    // A USB device is offered only when none of Com 1 to Com 6 answered. offerMapping may set
    // Found, which is why the test of Found for the closing text has to follow it.
    if (Found == -1 && m_extraFound >= 0)
        offerMapping(m_extra[m_extraFound]);
    if (Found != -1)
        Label7->setText(tr("A modem was found on Com Port %1. ").arg(Found)
                        + tr("We suggest setting the Port as Com %1.").arg(Found));
    else if (m_inUseSeen)
        Label7->setText(tr("No modem found. Please make sure that all communication programs "
                           "(internet, AOL, etc) are closed, and then try again. If you know which "
                           "Com port your modem uses, you can also just set the Port to that "
                           "setting"));
    else
        Label7->setText(tr("No modem found. If you know which Com port your modem uses, you can "
                           "also just set the Port to that setting"));
    // From here on Escape closes the window. Clearing the flag after offerMapping keeps the window
    // up while its question is open.
    m_scanning = false;
    OkButton->show();
    OkButton->setDefault(true);
    setWindowTitle(tr("Find Modem"));
    QApplication::beep();
    emit scanEnded();
}

// A modem that answers only on a USB device is offered as the port the window has chosen;
// the mapping goes into [Ports] of VN.INI by the device's stable name where it has one.
void TFindModemForm::offerMapping(const SerialCandidate &candidate)
{
    // A preferred port outside 1 to 6 falls back to Com 1: 3 offers the device as Com3, 0 offers
    // it as Com1.
    const int com = m_preferredCom >= 1 && m_preferredCom <= 6 ? m_preferredCom : 1;
    if (!AskYesNo(tr("Use %1 as Com%2?").arg(CandidateName(candidate)).arg(com), tr("Com Port")))
        return;
    // The numbers in ttyUSB and ttyACM names depend on the order in which devices appear, so the
    // by-id path is preferred for an entry that has to last.
    const QString path = candidate.byIdName.isEmpty()
            ? candidate.device
            : QStringLiteral("/dev/serial/by-id/") + candidate.byIdName;
    IniFile ini(IniFilePath());
    ini.writeString(QStringLiteral("Ports"), QStringLiteral("Com%1").arg(com), path);
    // On a failed save Found stays -1, and endScan then reports that no modem was found instead of
    // suggesting a port that was not stored.
    if (!ini.save()) {
        ShowInformation(tr("The port could not be saved in %1: %2")
                                .arg(QDir::toNativeSeparators(IniFilePath()), ini.errorString()));
        return;
    }
    // Makes the new mapping count like a port found by number, so the closing text and the
    // caller's offer to select it work unchanged.
    Found = com;
}

// ---- Check Fax Class

TCheckFaxClassForm::TCheckFaxClassForm(TVfComPort &port, TVfSendFax &fax, int comNumber,
                                       QWidget *parent)
    : QDialog(parent), m_port(port), m_fax(fax), m_comNumber(comNumber)
{
    setObjectName(QStringLiteral("CheckFaxClassForm"));
    setWindowTitle(tr("Finding Fax Class...Please wait"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowCloseButtonHint, false);

    auto *classes = new QGroupBox(tr("Fax Classes:"), this);
    Label1 = namedLabel(tr("Class 1 :"), QStringLiteral("Label1"), classes);
    Label2 = namedLabel(tr("Class 2 :"), QStringLiteral("Label2"), classes);
    Label3 = namedLabel(tr("Class 2.0 :"), QStringLiteral("Label3"), classes);
    auto *column = new QVBoxLayout(classes);
    for (QLabel *label : { Label1, Label2, Label3 })
        column->addWidget(label);
    Status = namedLabel(tr("Testing Fax Classes...please wait."), QStringLiteral("Status"), this);
    Status->setWordWrap(true);
    Status->setMinimumWidth(380);
    // Five lines are reserved for the closing advice, which is far longer than the progress texts.
    Status->setMinimumHeight(Status->fontMetrics().height() * 5);
    OkButton = layOutToolWindow(this, classes, Status);
}

void TCheckFaxClassForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Lets only the first show event start the check; a later one must not open the port again in
    // the middle of a query.
    if (!m_started) {
        m_started = true;
        CheckTheFaxClasses();
    }
}

void TCheckFaxClassForm::reject()
{
    if (!m_checking)
        QDialog::reject();
}

// Opens the port and resets the modem in the port's thread, then queries the classes from the
// continuation. The port stays open between the steps, because the query needs it, and is closed
// in endCheck on every path.
void TCheckFaxClassForm::CheckTheFaxClasses()
{
    m_checking = true;
    Recommended = -1;
    RecommendedName.clear();
    Status->setText(tr("Opening Com Port...please wait"));
    TVfComPort *port = &m_port;
    const int number = m_comNumber;
    auto opened = std::make_shared<bool>(false);
    auto message = std::make_shared<QString>();
    FaxEngineThread::RunInThreadOfThen(
            port,
            [port, number, opened, message] {
                port->setDeviceName(QString());
                port->setComNumber(number);
                *opened = OpenPortWithMessage(*port, *message);
                // The reset is an attempt only: its result is not used, and the class query
                // follows even if the modem did not confirm it.
                if (*opened)
                    ResetModemToFactory(*port);
            },
            this,
            [this, opened, message] {
                // When the port did not open there is nothing to query, so the reason is shown,
                // the classes are marked unknown and the check ends here.
                if (!*opened) {
                    Status->setText(DisplayLines(*message));
                    showUnknown();
                    endCheck();
                    return;
                }
                DetermineFaxClassSupport();
            });
}

void TCheckFaxClassForm::DetermineFaxClassSupport()
{
    Status->setText(tr("Querying modem Fax Class support..."));
    // Connected before the request is made, so that an answer arriving during the call is not
    // missed. The connection ends with its first signal, so classesFound runs once for each
    // request.
    connect(
            &m_fax, &TVfCustomAbstractFax::OfferedFaxClassesFound, this,
            [this](TVfCustomAbstractFax *, TFaxClassSet set) { classesFound(int(set)); },
            Qt::SingleShotConnection);
    try {
        m_fax.RequestOfferedFaxClasses();
    } catch (const std::exception &) {
        // The request failed, so the waiting connection is removed; a late signal could otherwise
        // end the check a second time. An empty set then leads to the "unable to determine" text.
        disconnect(&m_fax, &TVfCustomAbstractFax::OfferedFaxClassesFound, this, nullptr);
        classesFound(0);
    }
}

// Shows the outcome and picks the recommendation. An empty set means that nothing could be
// learned, not that the modem supports no class, so the labels read "unknown" instead of "Not
// Supported".
void TCheckFaxClassForm::classesFound(int classes)
{
    const TFaxClassSet set = TFaxClassSet::fromInt(classes);
    const bool class1 = set.testFlag(fcfClass1);
    const bool class2 = set.testFlag(fcfClass2);
    const bool class20 = set.testFlag(fcfClass2_0);
    Status->clear();
    if (!class1 && !class2 && !class20) {
        Status->setText(
                tr("Unable to determine Fax Class support from modem on Com %1").arg(m_comNumber));
        showUnknown();
        endCheck();
        return;
    }
    const QString supported = tr("Supported");
    const QString notSupported = tr("Not Supported");
    Label3->setText(tr("Class 2.0 : ") + (class20 ? supported : notSupported));
    Label2->setText(tr("Class 2   : ") + (class2 ? supported : notSupported));
    Label1->setText(tr("Class 1   : ") + (class1 ? supported : notSupported));
    // The highest class offered wins: 2.0, then 2, then 1. A modem with classes 1 and 2 gives
    // Recommended 1 and the name "Class 2". Recommended is an index from 0, not the class number,
    // and stays -1 when nothing was determined.
    if (class20) {
        Recommended = 2;
        RecommendedName = tr("Class 2.0");
        MakeBold(Label3);
    } else if (class2) {
        Recommended = 1;
        RecommendedName = tr("Class 2");
        Label2->setText(Label2->text() + tr(" (recommended)"));
    } else {
        Recommended = 0;
        RecommendedName = tr("Class 1");
        Label1->setText(Label1->text() + tr(" (recommended)"));
    }
    Status->setText(
            tr("Try using the recommended Fax Class (%1) or auto detect. ").arg(RecommendedName)
            + tr("If you experience problems, try Class 1.") + QStringLiteral("\n\n")
            + tr("(note: US Robotics users should read the help section on "
                 "troubleshooting)"));
    endCheck();
}

void TCheckFaxClassForm::showUnknown()
{
    Label1->setText(tr("Class 1   : unknown"));
    Label2->setText(tr("Class 2   : unknown"));
    Label3->setText(tr("Class 2.0 : unknown"));
}

// Closes the port in its own thread, and only the continuation releases the window. The Ok button
// therefore appears after the close, and the caller gets the port back closed.
void TCheckFaxClassForm::endCheck()
{
    QApplication::beep();
    TVfComPort *port = &m_port;
    FaxEngineThread::RunInThreadOfThen(
            port, [port] { port->close(); }, this,
            [this] {
                m_checking = false;
                OkButton->show();
                OkButton->setDefault(true);
                setWindowTitle(tr("Check Fax Class"));
                emit checkEnded();
            });
}

// ---- Modem Reset

TResetModemForm::TResetModemForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ResetModemForm"));
    setWindowTitle(tr("Modem Reset"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    // The items run from Com1 at index 0, so sendNow adds 1 to get the port number.
    ComPort = new TRadioGroup(
            tr("Reset the modem on communications port:"),
            { tr("Com1"), tr("Com2"), tr("Com3"), tr("Com4"), tr("Com5"), tr("Com6") }, 6, this);
    ComPort->setObjectName(QStringLiteral("ComPort"));
    ComPort->setToolTip(tr("Select the communications port for your faxmodem here"));
    ResetString = new QLineEdit(this);
    ResetString->setObjectName(QStringLiteral("ResetString"));
    ResetString->setToolTip(
            withBreaks(tr("Enter the BEFORE fax modem reset string \rhere. Usually this is AT&F")));
    ResetAfterString = new QLineEdit(this);
    ResetAfterString->setObjectName(QStringLiteral("ResetAfterString"));
    ResetAfterString->setToolTip(
            withBreaks(tr("Enter the AFTER fax modem reset string \rhere. Usually this is ATZ")));
    auto makeButton = [this](const QString &text, const char *name, const QString &hint) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(withBreaks(hint));
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit
        // could then press a "Send Now" button. Ok is made the default explicitly below.
        b->setAutoDefault(false);
        return b;
    };
    Button1 = makeButton(tr("Recommended"), "Button1",
                         tr("Click here to use the recommended BEFORE\rfax reset string"));
    Button3 = makeButton(tr("Send Now"), "Button3",
                         tr("Click here to send the BEFORE fax reset string\rto the modem now"));
    Button2 = makeButton(tr("Recommended"), "Button2",
                         tr("Click here to use the recommended AFTER\rfax reset string"));
    Button4 = makeButton(tr("Send Now"), "Button4",
                         tr("Click here to send the AFTER fax reset string\rto the modem now"));
    Status = namedLabel(QString(), QStringLiteral("Status"), this);
    Status->setWordWrap(true);
    Status->setFrameShape(QFrame::Panel);
    Status->setFrameShadow(QFrame::Sunken);
    Status->setMinimumHeight(Status->fontMetrics().height() * 3);
    ExplorerButton1 = makeButton(tr("&Help"), "ExplorerButton1", {});
    OkButton = makeButton(tr("&Ok"), "OkButton", tr("Exit"));
    OkButton->setDefault(true);

    auto row = [](QLineEdit *edit, QPushButton *recommended, QPushButton *send) {
        auto *line = new QHBoxLayout;
        line->addWidget(edit, 1);
        line->addWidget(recommended);
        line->addWidget(send);
        return line;
    };
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ComPort);
    layout->addWidget(new QLabel(
            tr("Use the following reset string BEFORE each fax session (send or receive):"), this));
    layout->addLayout(row(ResetString, Button1, Button3));
    layout->addWidget(new QLabel(
            tr("Use the following reset string AFTER each fax session (send or receive):"), this));
    layout->addLayout(row(ResetAfterString, Button2, Button4));
    layout->addWidget(Status);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ExplorerButton1);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    layout->addLayout(buttons);

    // The "Recommended" buttons only fill in the edit; nothing goes to the modem until "Send Now"
    // is pressed.
    connect(Button1, &QPushButton::clicked, this,
            [this] { ResetString->setText(QStringLiteral("AT&F")); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { ResetAfterString->setText(QStringLiteral("ATZ")); });
    connect(Button3, &QPushButton::clicked, this, &TResetModemForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TResetModemForm::Button4Click);
    connect(ExplorerButton1, &QPushButton::clicked, this,
            [] { ShowHelp(HelpContext::ModemReset); });
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}

TResetModemForm::~TResetModemForm() = default;

// Creates the port at the first use and keeps it for later sends. Opening the window just to edit
// the strings creates none.
TVfComPort &TResetModemForm::port()
{
    if (!m_port)
        m_port = CreateModemPort();
    return *m_port;
}

void TResetModemForm::reject()
{
    // A send in progress still has a continuation that writes to this window, so Escape and the
    // close button are ignored until it has run. sendNow disables the Ok button for the same
    // reason.
    if (!m_sending)
        QDialog::reject();
}

void TResetModemForm::Button3Click()
{
    sendNow(ResetString);
}

void TResetModemForm::Button4Click()
{
    sendNow(ResetAfterString);
}

// Sends the text of one edit to the selected port: open, send, wait for the answer, close, then
// report. An empty text only beeps and leaves the port alone, and a call during a send is ignored.
void TResetModemForm::sendNow(QLineEdit *edit)
{
    if (m_sending)
        return;
    if (edit->text().isEmpty()) {
        QApplication::beep();
        return;
    }
    m_sending = true;
    OkButton->setEnabled(false);
    Status->setText(tr("Opening Com Port...please wait"));
    TVfComPort *p = &port();
    const int number = ComPort->itemIndex() + 1;
    // A copy: the edit keeps what the user typed, even when "AT" is put in front of it.
    const QString command = edit->text();
    auto message = std::make_shared<QString>();
    auto answered = std::make_shared<bool>(false);
    FaxEngineThread::RunInThreadOfThen(
            p,
            [p, number, command, message, answered] {
                p->setComNumber(number);
                // The message doubles as the sign of a failed open. It is cleared after a
                // successful one, so the continuation shows a message only when the port did not
                // open and otherwise goes by the modem's answer.
                if (OpenPortWithMessage(*p, *message)) {
                    QString line = command;
                    *answered = SendCommandWaitOk(*p, line);
                    message->clear();
                }
                // Each send closes the port again, so the next can use another Com number and
                // other programs can have the port in between.
                p->close();
            },
            this,
            [this, message, answered] {
                if (!message->isEmpty())
                    Status->setText(DisplayLines(*message));
                else
                    Status->setText(*answered ? tr("Modem reset") : tr("Unable to reset modem"));
                QApplication::beep();
                m_sending = false;
                OkButton->setEnabled(true);
                emit sendEnded();
            });
}

// Loads the settings into the window and stores the two strings after it closes, whether by Ok or
// by Escape: there is no cancel. The port chosen here is not written back, so it applies to this
// window only.
void ShowModemResetDialog(QWidget *parent)
{
    ReadSettings();
    TResetModemForm form(parent);
    form.ComPort->setItemIndex(ProgramSettings.ComPort);
    form.ResetString->setText(ProgramSettings.ResetString);
    form.ResetAfterString->setText(ProgramSettings.AfterResetString);
    CentreForm(&form);
    form.exec();
    ProgramSettings.ResetString = form.ResetString->text();
    ProgramSettings.AfterResetString = form.ResetAfterString->text();
    WriteSettings();
}

// ---- The calling windows

void FindModemFor(QWidget *parent, TVfComPort &port, TRadioGroup *comPort)
{
    // Remembered before the scan, because it serves three times: as the port preferred for a USB
    // mapping, as the number to restore, and as the selection to compare the result with.
    const int index = comPort->itemIndex();
    TFindModemForm form(port, index + 1, parent);
    CentreForm(&form);
    form.exec();
    const int number = index + 1;
    // The scan leaves the port set to Com 6, the last number it tried, so the number chosen in the
    // calling window is put back.
    FaxEngineThread::RunInThreadOfThen(
            &port, [p = &port, number] { p->setComNumber(number); }, parent, [] {});
    // Asks only if a modem was found on a port other than the selected one. Found counts from 1
    // and the radio group from 0: a modem on Com 4 selects item 3.
    if (form.Found > 0 && form.Found != index + 1
        && AskYesNo(QObject::tr("Set Com Port to Com %1").arg(form.Found), QObject::tr("Com Port")))
        comPort->setItemIndex(form.Found - 1);
}

void CheckFaxClassFor(QWidget *parent, TVfComPort &port, TVfSendFax &fax, TRadioGroup *faxClass,
                      int comNumber)
{
    TCheckFaxClassForm form(port, fax, comNumber, parent);
    CentreForm(&form);
    form.exec();
    // Item 0 of the group is not one of the recommended classes, hence the offset of 1:
    // Recommended 2, Class 2.0, selects item 3. With -1, or when that item is already selected, no
    // question is asked.
    if (form.Recommended >= 0 && form.Recommended + 1 != faxClass->itemIndex()
        && AskYesNo(QObject::tr("Set fax class as %1 ?").arg(form.RecommendedName),
                    QObject::tr("Fax Class")))
        faxClass->setItemIndex(form.Recommended + 1);
}

// Hands the tools to TPreferences as functions, so that it can call them through this table. Has
// to run before the preferences window uses them.
void InstallModemTools()
{
    TPreferences::ModemTools tools;
    tools.findModem = [](TPreferences &preferences) {
        ModemPort port = CreateModemPort();
        // Tracing and logging start before the scan and are written after it, so they cover all
        // probes. The scan itself sets the file names.
        FaxEngineThread::RunInThreadOf(port.get(), [p = port.get()] {
            p->startTrace();
            p->startLog();
        });
        FindModemFor(&preferences, *port, preferences.ComPort);
        FaxEngineThread::RunInThreadOf(port.get(), [p = port.get()] {
            p->writeTrace();
            p->writeLog();
        });
    };
    tools.checkFaxClass = [](TPreferences &preferences) {
        ModemPort port = CreateModemPort();
        // Declared after the port, so it is destroyed first and does not outlive the port it was
        // given.
        TVfSendFax fax;
        fax.SetComPort(port.get());
        CheckFaxClassFor(&preferences, *port, fax, preferences.FaxClass,
                         preferences.ComPort->itemIndex() + 1);
    };
    tools.modemReset = [](TPreferences &preferences) { ShowModemResetDialog(&preferences); };
    TPreferences::SetModemTools(tools);
}
