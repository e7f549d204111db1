// Find Modem, Check Fax Class and Modem Reset against the virtual modems and modems scripted on
// pseudo-terminals.
#include "app/modemtools.h"
#include "common/radiogroup.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/uucplock.h"
#include "faxengine/vfcomport.h"
#include "tests/app/modalhelper.h"
#include "tests/app/modemfixture.h"
#include "tests/faxengine/ptyfixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace modemtest;

// Builds on ModemHome, whose SetUp points every Com port at a file that does not exist. A test
// therefore maps only the ports it cares about, and the others report themselves as absent.
class ModemToolsTest : public ModemHome
{
protected:
    QString link(const char *name) { return home.filePath(QLatin1String(name)); }

    // Puts a lock file for the device into the lock folder, owned by a running process.
    void holdPort(QProcess &holder, const QString &device)
    {
        // The child's process id stands in for another program that owns the port. The lock counts
        // as held only while that process runs, so the caller keeps the holder alive until the
        // scan is over and then kills it.
        holder.start(QStringLiteral("sleep"), { QStringLiteral("60") });
        ASSERT_TRUE(holder.waitForStarted());
        // The lock name is built from the canonical path, so a device reached through a symbolic
        // link gets the same lock file as the device itself. The folder is the one SetUp handed to
        // SetModemPortLockFolder.
        QFile lock(locks.filePath(QString::fromStdString(
                UucpLock::lockFileName(QFileInfo(device).canonicalFilePath().toStdString()))));
        ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
        // The id is right-aligned in ten columns and ends with a newline: process 1234 is written
        // as six spaces, then 1234. The bytes reach the disk when lock closes at the end of the
        // function.
        lock.write(QStringLiteral("%1\n").arg(holder.processId(), 10).toLatin1());
    }
};

// Copies the port lines in label order, so entry 0 belongs to Com 1 and entry 3 to Com 4.
QStringList LabelTexts(TFindModemForm *form)
{
    QStringList texts;
    for (QLabel *label : form->Label)
        texts.append(label->text());
    return texts;
}

// One scan meets four situations: Com 1 is locked by another process, Com 2 has a modem, Com 3 is
// open but silent and Com 4 has no device. The scan has to go on past the locked port, and the
// modem it finds must end up selected in the caller's radio group.
TEST_F(ModemToolsTest, FindModemPassesAPortHeldElsewhereAndOffersTheModemFound)
{
    Pty held;
    ASSERT_TRUE(held.valid());
    mapPort(1, held.slavePath());
    QProcess holder;
    holdPort(holder, held.slavePath());
    Tool modem;
    ASSERT_TRUE(startModem(modem, QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), home.path() },
                           link("com2")));
    mapPort(2, link("com2"));
    Pty silent; // a second of silence, during which Com 3 shows that it is being tried
    ASSERT_TRUE(silent.valid());
    mapPort(3, silent.slavePath());
    // An empty list keeps USB serial devices of the machine that runs the test out of the result.
    SetUsbSerialDeviceSource([] { return QList<SerialCandidate>{}; });

    ModemPort port = CreateModemPort();
    TRadioGroup comPort(QStringLiteral("Port"), { "Com1", "Com2", "Com3", "Com4", "Com5", "Com6" },
                        2);
    // Starting on Com1 makes the final index 1 proof that the answer moved the selection.
    comPort.setItemIndex(0);
    QStringList labels;
    QString message;
    int found = 0;
    int testingSeen = 0;
    std::shared_ptr<SeenBox> question;
    // The callback is registered before FindModemFor because that call returns only after the
    // dialog has been closed, and it is this callback that closes it.
    WhenModal<TFindModemForm>([&](TFindModemForm *form) {
        // The labels change while the scan runs: the window is not held up by the waits.
        auto *watch = new QTimer(form);
        // form is captured by value because the callback's parameter is gone once the callback
        // returns, while the timer goes on ticking. The other captures are locals of the test and
        // outlive the dialog. Each tick that sees TESTING adds 1.
        QObject::connect(watch, &QTimer::timeout, form, [&, form] {
            testingSeen += LabelTexts(form).join(' ').contains(QStringLiteral("TESTING"));
        });
        watch->start(20);
        // The texts are copied here, while the form certainly exists, and are checked only after
        // FindModemFor has returned.
        QObject::connect(form, &TFindModemForm::scanEnded, form, [&, form] {
            labels = LabelTexts(form);
            message = form->Label7->text();
            found = form->Found;
            EXPECT_EQ(form->windowTitle(), QStringLiteral("Find Modem"));
            // The answer is armed before OK is clicked, because the click is what brings up the
            // question and would otherwise wait for a user.
            question = AnswerNextBox(QMessageBox::Yes);
            form->OkButton->click();
        });
    });
    FindModemFor(nullptr, *port, &comPort);
    // The device source is not part of the fixture and TearDown leaves it alone, so each test that
    // sets one clears it again.
    SetUsbSerialDeviceSource({});
    holder.kill();
    holder.waitForFinished();

    EXPECT_EQ(labels.value(0), QStringLiteral("Com 1: Port is already open (could be modem)"));
    EXPECT_EQ(labels.value(1), QStringLiteral("Com 2: MODEM"));
    EXPECT_EQ(labels.value(2), QStringLiteral("Com 3: Unknown"));
    EXPECT_EQ(labels.value(3), QStringLiteral("Com 4: Port does not exist"));
    // Found counts ports from 1 and the radio group counts from 0, so Com 2 is 2 here and index 1
    // in comPort.
    EXPECT_EQ(found, 2);
    EXPECT_EQ(message,
              QStringLiteral(
                      "A modem was found on Com Port 2. We suggest setting the Port as Com 2."));
    EXPECT_GT(testingSeen, 0);
    ASSERT_TRUE(question && question->shown);
    EXPECT_EQ(question->text, QStringLiteral("Set Com Port to Com 2"));
    EXPECT_EQ(question->title, QStringLiteral("Com Port"));
    EXPECT_EQ(comPort.itemIndex(), 1);
}

// No Com port leads to a device here; the only modem is on a USB device that VN.INI does not
// mention. Answering Yes must write that device into the Ports section under the port number given
// to the form, 3.
TEST_F(ModemToolsTest, FindModemOffersAModemOnlyOnAUsbDeviceAsTheChosenPort)
{
    Tool modem;
    ASSERT_TRUE(startModem(modem, QStringLiteral(VNVMODEM_PATH),
                           { QStringLiteral("answer"), QStringLiteral("--dir"), home.path() },
                           link("ttyACM0")));
    const QString device = link("ttyACM0");
    SetUsbSerialDeviceSource([device] { return QList<SerialCandidate>{ { device, {} } }; });
    ModemPort port = CreateModemPort();
    TFindModemForm form(*port, 3);
    std::shared_ptr<SeenBox> question;
    QObject::connect(&form, &TFindModemForm::scanEnded, &form, [&] { form.OkButton->click(); });
    // The question comes before the scan ends; its watch starts with the dialog.
    QTimer::singleShot(0, &form, [&] { question = AnswerNextBox(QMessageBox::Yes); });
    form.exec();
    SetUsbSerialDeviceSource({});

    ASSERT_TRUE(question && question->shown);
    EXPECT_EQ(question->text, QStringLiteral("Use %1 as Com3?").arg(device));
    EXPECT_EQ(form.Found, 3);
    // A new IniFile reads the file again, so this checks what was saved and not a value held in
    // memory.
    EXPECT_EQ(IniFile(IniFilePath()).readString(QStringLiteral("Ports"), QStringLiteral("Com3")),
              device);
    auto *deviceLabel = form.findChild<QLabel *>(QStringLiteral("Device1"));
    ASSERT_TRUE(deviceLabel);
    EXPECT_EQ(deviceLabel->text(), device + QStringLiteral(": MODEM"));
}

// The simulated modem claims classes 0, 1 and 2. Class 2 is the highest supported one and gets the
// recommendation, while class 2.0 counts as a class of its own and is reported as unsupported.
TEST_F(ModemToolsTest, CheckFaxClassRecommendsTheHighestClassAndAsks)
{
    Tool modem;
    ASSERT_TRUE(startModem(modem, QStringLiteral(VNC2SIM_PATH),
                           { QStringLiteral("--classes"), QStringLiteral("0,1,2") }, link("c2")));
    mapPort(1, link("c2"));
    ModemPort port = CreateModemPort();
    TVfSendFax fax;
    // fax receives a bare pointer from port, so port is declared first and is destroyed after fax.
    fax.SetComPort(port.get());
    TRadioGroup faxClass(QStringLiteral("Fax class"),
                         { "auto detect", "class 1", "class 2", "class 2.0" }, 1);
    faxClass.setItemIndex(0);
    QStringList labels;
    QString status;
    std::shared_ptr<SeenBox> question;
    WhenModal<TCheckFaxClassForm>([&](TCheckFaxClassForm *form) {
        QObject::connect(form, &TCheckFaxClassForm::checkEnded, form, [&, form] {
            labels = { form->Label1->text(), form->Label2->text(), form->Label3->text() };
            status = form->Status->text();
            question = AnswerNextBox(QMessageBox::Yes);
            form->OkButton->click();
        });
    });
    CheckFaxClassFor(nullptr, *port, fax, &faxClass, 1);
    // If the labels differ, the failure message includes what the modem program printed.
    EXPECT_EQ(labels,
              QStringList({ "Class 1   : Supported", "Class 2   : Supported (recommended)",
                            "Class 2.0 : Not Supported" }))
            << ToolOutput(modem).toStdString();
    EXPECT_TRUE(status.startsWith(QStringLiteral(
            "Try using the recommended Fax Class (Class 2) or auto detect. If you experience")));
    ASSERT_TRUE(question && question->shown);
    EXPECT_EQ(question->text, QStringLiteral("Set fax class as Class 2 ?"));
    EXPECT_EQ(question->title, QStringLiteral("Fax Class"));
    // With "auto detect" at index 0, class 2 sits at index 2.
    EXPECT_EQ(faxClass.itemIndex(), 2);
}

// Nothing answers on this pseudo-terminal, so the check has to end through its own waiting time.
// Recommended stays at -1, and the classes read as unknown rather than as unsupported.
TEST_F(ModemToolsTest, CheckFaxClassOnASilentModemSaysSoWhileTheWindowLives)
{
    Pty silent;
    ASSERT_TRUE(silent.valid());
    mapPort(1, silent.slavePath());
    ModemPort port = CreateModemPort();
    TVfSendFax fax;
    fax.SetComPort(port.get());
    TCheckFaxClassForm form(*port, fax, 1);
    bool queryingSeen = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Once seen, the text stays recorded, although the status changes again before the check
        // ends. The timer can tick at all only because the event loop runs during the wait.
        queryingSeen |=
                form.Status->text() == QStringLiteral("Querying modem Fax Class support...");
    });
    watch.start(50);
    QObject::connect(&form, &TCheckFaxClassForm::checkEnded, &form,
                     [&] { form.OkButton->click(); });
    form.exec();
    EXPECT_TRUE(queryingSeen);
    EXPECT_EQ(form.Recommended, -1);
    EXPECT_EQ(form.Status->text(),
              QStringLiteral("Unable to determine Fax Class support from modem on Com 1"));
    EXPECT_EQ(form.Label2->text(), QStringLiteral("Class 2   : unknown"));
}

// Sends a reset string in three situations: accepted, refused with ERROR and unanswered. The last
// two must give the same status text, and the field must keep what was typed in each case, so "&F"
// stays "&F".
TEST_F(ModemToolsTest, ModemResetSendNow)
{
    struct Case
    {
        const char *name;
        QStringList c2simOptions; // empty: a modem that never answers
        QString text;
        QString status;
    };
    const Case cases[] = {
        { "answers OK",
          { QStringLiteral("--quiet") },
          QStringLiteral("&F"),
          QStringLiteral("Modem reset") },
        { "answers ERROR",
          { QStringLiteral("--fail"), QStringLiteral("AT&F") },
          QStringLiteral("AT&F"),
          QStringLiteral("Unable to reset modem") },
        { "never answers", {}, QStringLiteral("ATZ"), QStringLiteral("Unable to reset modem") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tool modem;
        Pty silent;
        if (c.c2simOptions.isEmpty()) {
            mapPort(1, silent.slavePath());
        } else {
            // startModem takes the existence of the link as the sign that the program is ready. A
            // link left over from the previous round would satisfy it at once, before the new
            // program has opened its port.
            QFile::remove(link("c2"));
            ASSERT_TRUE(
                    startModem(modem, QStringLiteral(VNC2SIM_PATH), c.c2simOptions, link("c2")));
            mapPort(1, link("c2"));
        }
        TResetModemForm form;
        form.ComPort->setItemIndex(0);
        form.ResetString->setText(c.text);
        form.show();
        form.Button3->click();
        // The click returns while the send is still under way, and OK stays disabled until it has
        // finished.
        EXPECT_FALSE(form.OkButton->isEnabled());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.sending(); }, 10000));
        EXPECT_EQ(form.Status->text(), c.status);
        EXPECT_EQ(form.ResetString->text(), c.text);
        EXPECT_TRUE(form.OkButton->isEnabled());
        if (c.c2simOptions.isEmpty()) {
            // Shows that the unanswered command did go out, with its carriage return, so the
            // failure comes from the missing reply.
            EXPECT_TRUE(silent.readAvailable().contains("ATZ\r"));
        }
    }
}

TEST_F(ModemToolsTest, ModemResetWithAnEmptyFieldOpensNoPort)
{
    TResetModemForm form;
    form.ComPort->setItemIndex(0);
    form.show();
    form.Button4->click();
    // Gives the event loop time to run anything the click might have queued before the checks look
    // for it.
    QTest::qWait(50);
    EXPECT_FALSE(form.sending());
    EXPECT_TRUE(form.Status->text().isEmpty());
    EXPECT_FALSE(form.hasPort());
}

TEST_F(ModemToolsTest, ModemResetDialogStoresItsStringsHoweverItCloses)
{
    // SetUp has already run ReadSettings, so the dialog can show this value only by reading the
    // file again when it opens.
    setIni(QStringLiteral("Resetting"), QStringLiteral("String"), QStringLiteral("AT&F"));
    WhenModal<TResetModemForm>([](TResetModemForm *form) {
        EXPECT_EQ(form->ResetString->text(), QStringLiteral("AT&F"));
        form->Button2->click();
        // Closing the window directly, without OK, must store the strings as well.
        form->close();
    });
    ShowModemResetDialog(nullptr);
    EXPECT_EQ(IniFile(IniFilePath())
                      .readString(QStringLiteral("Resetting"), QStringLiteral("AfterString")),
              QStringLiteral("ATZ"));
}

} // namespace
