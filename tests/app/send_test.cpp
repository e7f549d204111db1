// Sending from the main window through the virtual fax modem in real time: the record's outcome,
// the pages that arrive, the header line, and every way an attempt can end.
#include "app/faxstatusform.h"
#include "app/listpane.h"
#include "app/mainscreen.h"
#include "app/sendfaxform.h"
#include "faxdoc/font/faxfont.h"
#include "faxengine/components/faxcomponents.h"
#include "faxengine/faxcodes.h"
#include "faxengine/protocol/faxpagetext.h"
#include "faxdoc/t4decoder.h"
#include "platform/inifile.h"
#include "tests/app/modalhelper.h"
#include "tests/app/modemfixture.h"
#include "tests/app/tablehelper.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using namespace modemtest;

const QDate EarlierDate(2001, 2, 3);

class SendTest : public ModemHome
{
protected:
    Tool modem;
    QString inbox;
    std::unique_ptr<TMainScreen> window;
    int record = 0;
    Rows rows = TestRows(300);

    void SetUp() override
    {
        ModemHome::SetUp();
        inbox = home.filePath(QStringLiteral("inbox"));
        QDir().mkpath(inbox);
        mapPort(1, home.filePath(QStringLiteral("modem")));
        setIni(QStringLiteral("Modem"), QStringLiteral("FaxClass"), QStringLiteral("1"));
        setIni(QStringLiteral("Modem"), QStringLiteral("MaximumBPS"), QStringLiteral("9600"));
        setIni(QStringLiteral("User"), QStringLiteral("Name"), QStringLiteral("Jane"));
        setIni(QStringLiteral("User"), QStringLiteral("Fax"), QStringLiteral("5550199"));
        setIni(QStringLiteral("Dialing"), QStringLiteral("DialAttempts"), QStringLiteral("1"));
        setIni(QStringLiteral("Dialing"), QStringLiteral("RetryWait"), QStringLiteral("1"));
        setIni(QStringLiteral("Resetting"), QStringLiteral("String"), QStringLiteral("AT&F"));
        CreateWorkFolders();
        ASSERT_TRUE(WriteRowsApf(SendFolder() + QStringLiteral("FAX00001.APF"), rows, true));
        record = AddRecord(TableId::Outgoing,
                           OutgoingFax(QStringLiteral("Quarterly"), QStringLiteral("Bob"),
                                       EarlierDate, QStringLiteral("08:00")));
        ASSERT_GT(record, 0);
    }
    void TearDown() override
    {
        window.reset();
        ModemHome::TearDown();
    }

    bool startAnswering(const QStringList &options)
    {
        return startModem(modem, QStringLiteral(VNVMODEM_PATH),
                          QStringList{ QStringLiteral("answer"), QStringLiteral("--dir"), inbox,
                                       QStringLiteral("--answer-after"), QStringLiteral("1") }
                                  + options,
                          home.filePath(QStringLiteral("modem")));
    }

    void openWindow()
    {
        window = std::make_unique<TMainScreen>();
        SetMainForm(window.get());
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->isStarted(); }));
        window->outgoingList()->goToRecord(record);
    }

    // Runs the Send command; `use` works the send window once it shows (it must end by closing
    // it). Returns the text of the box that reported the attempt's end (empty when none did).
    QString send(const std::function<void(TSendFaxForm *, std::shared_ptr<SeenBox> &)> &use)
    {
        std::shared_ptr<SeenBox> outcome;
        WhenModal<TSendFaxForm>([&](TSendFaxForm *form) { use(form, outcome); });
        window->findChild<QAction *>(QStringLiteral("mnuSend"))->trigger();
        return outcome && outcome->shown ? outcome->text : QString();
    }

    // Clicks Send Fax Now, answers the box of the outcome and closes the window afterwards.
    static void sendAndClose(TSendFaxForm *form, std::shared_ptr<SeenBox> &outcome,
                             const std::function<void(TSendFaxForm *)> &duringCall = {})
    {
        // The box comes at the end of the call; its watch starts when the session finishes.
        QObject::connect(form->sendFax(), &TVfCustomAbstractFax::OnFaxFinish, form,
                         [&outcome] { outcome = AnswerNextBox(); });
        QObject::connect(form, &TSendFaxForm::attemptEnded, form,
                         [form] { form->CloseButton->click(); });
        if (duringCall)
            duringCall(form);
        form->SendFaxButton->click();
        // A second click while the first attempt is under way changes nothing.
        form->SendFaxButton->click();
    }

    QVariant field(const QString &name)
    {
        window->outgoingList()->goToRecord(record);
        return window->outgoingList()->currentValue(name);
    }
    std::string log() { return ToolOutput(modem).toStdString(); }
};

TEST_F(SendTest, SentFaxIsRecordedAndArrivesExactlyBelowTheHeaderLine)
{
    ASSERT_TRUE(startAnswering({ QStringLiteral("--calls"), QStringLiteral("1") }));
    openWindow();
    QString header;
    QString combined;
    const QString box = send([&](TSendFaxForm *form, std::shared_ptr<SeenBox> &outcome) {
        combined = form->FaxFileName;
        // The pages as they go out: the document made fit for any fax machine.
        EXPECT_TRUE(QFile::copy(combined, home.filePath(QStringLiteral("sent.apf"))));
        EXPECT_EQ(form->windowTitle(),
                  QStringLiteral("Send Fax: [To: Bob ,   Subject: Quarterly]"));
        EXPECT_EQ(form->sfPhoneNumber->text(), QStringLiteral("555-0100"));
        QObject::connect(form->sendFax(), &TVfCustomAbstractFax::OnFaxFinish, form,
                         [&header, form] { header = form->HeaderText; });
        sendAndClose(form, outcome);
    });
    EXPECT_EQ(box, QStringLiteral("Fax sent successfully")) << log();
    EXPECT_EQ(field(QStringLiteral("LASTRESULT")).toString(), QStringLiteral("Sent"));
    EXPECT_EQ(field(QStringLiteral("DATESENT")).toDate(), QDate::currentDate());
    const QTime sentAt = QTime::fromString(field(QStringLiteral("TIMESENT")).toString(),
                                           QStringLiteral("hh:mm"));
    ASSERT_TRUE(sentAt.isValid());
    EXPECT_LE(std::abs(sentAt.secsTo(QTime::currentTime())), 5 * 60);
    EXPECT_FALSE(QFileInfo::exists(combined)) << "the temporary file stays behind";

    modem.process.waitForFinished(20000);
    const std::vector<Rows> pages =
            ReadTiffPages(QDir(inbox).filePath(QStringLiteral("fax-001.tif")));
    ASSERT_EQ(pages.size(), 1u) << log();
    // The header line as the engine expands it: "$N," loses its comma, $I is the station id.
    QString expanded = header;
    expanded.replace(QStringLiteral("$P"), QStringLiteral("1"))
            .replace(QStringLiteral("$N,"), QStringLiteral("1"))
            .replace(QStringLiteral("$I"), QStringLiteral("5550199"));
    EXPECT_TRUE(expanded.startsWith(QStringLiteral("Page 1 of 1 Sent by Jane, 5550199  on ")))
            << expanded.toStdString();
    // Rendered as the engine renders it, decoded by the T.4 decoder.
    QByteArray coded;
    const QList<QByteArray> codedRows = RenderTextLine(LoadFaxFont(ffSmall, true), expanded, false);
    for (const QByteArray &line : codedRows)
        coded += line;
    coded += CodedEndOfPage(); // the last row ends where the next EOL starts
    Rows headerRows;
    for (const auto &line : DecodeT4Lines(reinterpret_cast<const std::uint8_t *>(coded.constData()),
                                          std::size_t(coded.size()))) {
        QByteArray row(reinterpret_cast<const char *>(line.data()),
                       qsizetype(std::min<std::size_t>(line.size(), RowBytes)));
        headerRows.push_back(row + QByteArray(RowBytes - row.size(), '\0'));
    }
    headerRows.resize(std::size_t(codedRows.size()));
    ASSERT_FALSE(headerRows.empty());
    const Rows &page = pages[0];
    const Rows sent = ReadApfPage(home.filePath(QStringLiteral("sent.apf")), 1);
    ASSERT_EQ(sent.size(), rows.size());
    const std::size_t top = 8; // blank rows above the header line
    ASSERT_EQ(page.size(), top + headerRows.size() + rows.size()) << log();
    for (std::size_t r = 0; r < headerRows.size(); ++r)
        ASSERT_EQ(page[top + r], headerRows[r])
                << "header row " << r << ": " << expanded.toStdString();
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(page[top + headerRows.size() + r], sent[r]) << "row " << r;
}

// Calls that fail: the error text becomes the record's outcome and the earlier date stays.
TEST_F(SendTest, FailedCallsRecordTheirErrorAndKeepTheDateSent)
{
    struct Case
    {
        const char *name;
        QStringList options;
        QString expected; // empty: any error text
    };
    const Case cases[] = {
        { "busy",
          { QStringLiteral("--busy"), QStringLiteral("5") },
          QString::fromStdString(ErrorText(FaxError::Busy)) },
        { "no answer",
          { QStringLiteral("--no-answer"), QStringLiteral("5"), QStringLiteral("--rings"),
            QStringLiteral("2") },
          {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tool vmodem;
        ASSERT_TRUE(startModem(
                vmodem, QStringLiteral(VNVMODEM_PATH),
                QStringList{ QStringLiteral("answer"), QStringLiteral("--dir"), inbox } + c.options,
                home.filePath(QStringLiteral("modem"))));
        setIni(QStringLiteral("Dialing"), QStringLiteral("Timeout"), QStringLiteral("20"));
        openWindow();
        const QString box = send([](TSendFaxForm *form, std::shared_ptr<SeenBox> &outcome) {
            sendAndClose(form, outcome);
        });
        const QString result = field(QStringLiteral("LASTRESULT")).toString();
        EXPECT_EQ(box, QStringLiteral("Fax was not sent. ") + result);
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(result, c.expected);
        }
        EXPECT_NE(result, QStringLiteral("Sent"));
        EXPECT_FALSE(result.isEmpty());
        EXPECT_EQ(field(QStringLiteral("DATESENT")).toDate(), EarlierDate);
        window.reset();
        QFile::remove(home.filePath(QStringLiteral("modem")));
    }
}

TEST_F(SendTest, CancelInTheStatusWindowDuringTheCallIsRecorded)
{
    ASSERT_TRUE(startAnswering({ QStringLiteral("--calls"), QStringLiteral("1") }));
    openWindow();
    bool statusShown = false;
    const QString box = send([&](TSendFaxForm *form, std::shared_ptr<SeenBox> &outcome) {
        sendAndClose(form, outcome, [&](TSendFaxForm *f) {
            // Cancel once the call is on the line and the status window shows it.
            QObject::connect(f->sendFax(), &TVfCustomAbstractFax::OnFaxStatus, f, [&, f] {
                TFaxStatusForm *status = f->statusDisplay()->form();
                if (!statusShown && status->isVisible()
                    && f->sendFax()->ProgressCode() == FaxStatus::Dialing) {
                    statusShown = true;
                    status->CancelButton->click();
                }
            });
        });
    });
    EXPECT_TRUE(statusShown);
    EXPECT_EQ(box, QStringLiteral("Fax was not sent. Cancel requested")) << log();
    EXPECT_EQ(field(QStringLiteral("LASTRESULT")).toString(), QStringLiteral("Cancel requested"));
    EXPECT_EQ(field(QStringLiteral("DATESENT")).toDate(), EarlierDate);
}

// After a success Close is the default and Send Fax Now is off. A later attempt (the window's
// command run again) that is cancelled while dialling neither undoes the success nor shows the
// last call's speed as if it were connected.
TEST_F(SendTest, ASentFaxStaysSentWhenALaterAttemptIsCancelled)
{
    ASSERT_TRUE(startAnswering({ QStringLiteral("--calls"), QStringLiteral("2") }));
    openWindow();
    int attempts = 0;
    QStringList boxes;
    bool sendOffered = true;
    bool closeIsDefault = false;
    QString speedWhileDialling = QStringLiteral("not seen");
    send([&](TSendFaxForm *form, std::shared_ptr<SeenBox> &outcome) {
        QObject::connect(form->sendFax(), &TVfCustomAbstractFax::OnFaxFinish, form,
                         [&outcome] { outcome = AnswerNextBox(); });
        QObject::connect(form->sendFax(), &TVfCustomAbstractFax::OnFaxStatus, form, [&, form] {
            TFaxStatusForm *status = form->statusDisplay()->form();
            if (attempts == 1 && speedWhileDialling == QLatin1String("not seen")
                && status->isVisible()
                && form->sendFax()->ProgressCode() == FaxStatus::Dialing) {
                speedWhileDialling = status->ConnectBPS->text();
                status->CancelButton->click();
            }
        });
        QObject::connect(form, &TSendFaxForm::attemptEnded, form, [&, form] {
            boxes.append(outcome && outcome->shown ? outcome->text : QString());
            if (++attempts == 1) {
                sendOffered = form->SendFaxButton->isEnabled() || form->SendFaxButton->isDefault();
                closeIsDefault = form->CloseButton->isDefault();
                form->SendFaxButtonClick();
            } else {
                form->CloseButton->click();
            }
        });
        form->SendFaxButton->click();
    });
    ASSERT_EQ(attempts, 2) << log();
    EXPECT_EQ(boxes, QStringList({ QStringLiteral("Fax sent successfully"),
                                   QStringLiteral("Fax was not sent. Cancel requested") }));
    EXPECT_FALSE(sendOffered);
    EXPECT_TRUE(closeIsDefault);
    EXPECT_EQ(speedWhileDialling, QString());
    EXPECT_EQ(field(QStringLiteral("LASTRESULT")).toString(), QStringLiteral("Sent"));
    EXPECT_EQ(field(QStringLiteral("DATESENT")).toDate(), QDate::currentDate());
    EXPECT_TRUE(QTime::fromString(field(QStringLiteral("TIMESENT")).toString(),
                                  QStringLiteral("hh:mm"))
                        .isValid());
}

// Enter starts the call (Send Fax Now is the default), and Enter held on after the success
// reaches Close: the window closes and the number is not called again.
TEST_F(SendTest, EnterHeldAfterASuccessClosesTheWindowWithoutCallingAgain)
{
    ASSERT_TRUE(startAnswering({ QStringLiteral("--calls"), QStringLiteral("2") }));
    openWindow();
    int attempts = 0;
    bool callingAgain = false;
    bool closedByEnter = false;
    const auto pressEnter = [](TSendFaxForm *form, bool repeat) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                        repeat);
        QApplication::sendEvent(form->focusWidget() ? form->focusWidget() : form, &press);
    };
    const QString box = send([&](TSendFaxForm *form, std::shared_ptr<SeenBox> &outcome) {
        QObject::connect(form->sendFax(), &TVfCustomAbstractFax::OnFaxFinish, form,
                         [&outcome] { outcome = AnswerNextBox(); });
        // A second call, should one start, is cancelled, its boxes answered and the window
        // closed, so that the test ends whichever way that call goes.
        auto *cleanUp = new QTimer(form);
        QObject::connect(cleanUp, &QTimer::timeout, form, [&, form] {
            if (!callingAgain)
                return;
            if (auto *other = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
                other->accept();
            else if (TFaxStatusForm *status = form->statusDisplay()->form();
                     status && status->isVisible())
                status->CancelButton->click();
            else if (!form->Sending && form->isVisible())
                form->CloseButton->click();
        });
        cleanUp->start(50);
        QObject::connect(form, &TSendFaxForm::attemptEnded, form, [&, form] {
            if (++attempts > 1)
                return;
            for (int i = 0; i < 30 && form->isVisible(); ++i)
                pressEnter(form, true);
            callingAgain = form->Sending;
            closedByEnter = !form->isVisible();
            if (!closedByEnter && !form->Sending)
                form->CloseButton->click();
        });
        pressEnter(form, false);
    });
    EXPECT_EQ(attempts, 1) << log();
    EXPECT_FALSE(callingAgain);
    EXPECT_TRUE(closedByEnter);
    EXPECT_EQ(field(QStringLiteral("LASTRESULT")).toString(), QStringLiteral("Sent"));
    EXPECT_EQ(field(QStringLiteral("DATESENT")).toDate(), QDate::currentDate());
    if (attempts == 1) {
        EXPECT_EQ(box, QStringLiteral("Fax sent successfully")) << log();
    }
}

// The window's edits are for this fax; they become the settings (in memory and in VN.INI) only
// when the user asks to keep them, and then as they read (a number that is none changes nothing).
TEST_F(SendTest, ClosingWithoutSendingRecordsCancelledAndKeepsEditsOnlyWhenAsked)
{
    struct Case
    {
        const char *name;
        bool keep;
        QString attempts;
        int expectedAttempts, expectedRetryWait;
    };
    const Case cases[] = {
        { "for this fax only", false, QStringLiteral("5"), 1, 1 },
        { "kept", true, QStringLiteral("abc"), 1, 7 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ReadSettings();
        openWindow();
        QString combined;
        bool keepOffered = true;
        send([&](TSendFaxForm *form, std::shared_ptr<SeenBox> &) {
            combined = form->FaxFileName;
            keepOffered = form->KeepSettings->isChecked();
            form->sfDialAttempts->setText(c.attempts);
            form->sfRetryWait->setText(QStringLiteral("7"));
            form->sfPhoneNumber->setText(QStringLiteral("999"));
            form->KeepSettings->setChecked(c.keep);
            form->CloseButton->click();
        });
        EXPECT_FALSE(keepOffered) << "keeping the edits is not the default";
        EXPECT_EQ(field(QStringLiteral("LASTRESULT")).toString(), QStringLiteral("Cancelled"));
        EXPECT_EQ(field(QStringLiteral("DATESENT")).toDate(), EarlierDate);
        EXPECT_EQ(field(QStringLiteral("PHONE")).toString(), QStringLiteral("555-0100"));
        EXPECT_EQ(ProgramSettings.DialAttempts, c.expectedAttempts);
        EXPECT_EQ(ProgramSettings.RetryWait, c.expectedRetryWait);
        const IniFile ini(IniFilePath());
        EXPECT_EQ(ini.readInteger(QStringLiteral("Dialing"), QStringLiteral("DialAttempts"), 0),
                  c.expectedAttempts);
        EXPECT_EQ(ini.readInteger(QStringLiteral("Dialing"), QStringLiteral("RetryWait"), 0),
                  c.expectedRetryWait);
        EXPECT_FALSE(combined.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(combined));
        window.reset();
    }
}

// An attempt shows its progress in the window's status line and hides it again; the window
// keeps its size and no button moves, during the attempt or after it.
TEST_F(SendTest, ButtonsStayWhereTheyAreAcrossAnAttempt)
{
    // Com1 leads to no modem: the port does not open, which the window reports in a box.
    TSendFaxForm form;
    form.presetFromSettings();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    const auto geometry = [&form] {
        QList<QRect> places{ QRect(QPoint(), form.size()) };
        for (QPushButton *b : form.findChildren<QPushButton *>())
            places.append(QRect(b->mapTo(&form, QPoint()), b->size()));
        return places;
    };
    const QList<QRect> before = geometry();
    QList<QRect> during;
    // The box comes while the status line shows the port being opened.
    WhenModal<QMessageBox>([&](QMessageBox *box) {
        during = geometry();
        box->accept();
    });
    form.SendFaxButton->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !during.isEmpty() && !form.Sending; }));
    QTest::qWait(50); // the layout settles after the status line is hidden
    EXPECT_EQ(during, before);
    EXPECT_EQ(geometry(), before);
}

TEST(SendHeader, HeaderLineFromNameAndStation)
{
    struct Case
    {
        QString name, station, expected;
    };
    const QDateTime when(QDate(1998, 3, 4), QTime(9, 15));
    const Case cases[] = {
        { "Jane", "5550199", "Page $P of $N, Sent by Jane, $I  on 4 Mar 1998 at 09:15am" },
        { "", "", "Page $P of $N, Sent  on 4 Mar 1998 at 09:15am" },
        { "", "5550199", "Page $P of $N, Sent by  $I  on 4 Mar 1998 at 09:15am" },
        { "Jane", "", "Page $P of $N, Sent by Jane, on 4 Mar 1998 at 09:15am" },
    };
    TSendFaxForm form;
    for (const Case &c : cases) {
        form.sfusername->setText(c.name);
        form.sfStationID->setText(c.station);
        EXPECT_EQ(form.BuildHeader(when), c.expected);
    }
    EXPECT_EQ(form.BuildHeader(QDateTime(QDate(2026, 12, 15), QTime(15, 5))).right(25),
              QStringLiteral("on 15 Dec 2026 at 03:05pm"));
}

} // namespace
