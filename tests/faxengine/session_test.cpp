/*
 * Drives a fax session through start, events, cancel, line loss and finish, with a small state
 * machine in place of a real send or receive. StartFaxSession takes an optional startup function
 * and the machine, and a machine passes its events through EnterFaxEvent, acting when that returns
 * true. The far end is a scripted modem on a line in memory, and a recording object collects what
 * the session reports. The finish report is waited for with the event loop running, so a test must
 * not expect it as soon as StartFaxSession returns.
 */
#include "faxengine/faxcodes.h"
#include "faxengine/modemlayer.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

namespace {

// A tiny machine for the session plumbing: state 1 waits for the modem, state 9 is its error
// state, which reports and finishes.
void WaitingMachine(FaxSession &s, int message, int handle)
{
    if (!EnterFaxEvent(s, message, handle))
        return;
    // State 0 is the first run, made by StartFaxSession itself. It sends the command and returns;
    // state 1 has no branch here, so the machine then just waits.
    if (s.state == 0) {
        SendModemCommand(s, "ATDT5550100");
        s.state = 1;
        return;
    }
    // Nothing in this machine sets state 9: a cancel or a lost line moves the session there, with
    // the reason already in s.error.
    if (s.state == s.errorState) {
        ReportError(s, s.error);
        // This last status arrives at the component as report kind 2, and it goes out before the
        // session finishes.
        ReportStatus(s, false, true);
        FinishFaxSession(s);
        // State 10 has no branch, so a late event cannot report or finish a second time.
        s.state = 10;
    }
}

TEST(FaxSession, CancelWhileWaitingForTheModem)
{
    EngineFixture f;
    f.modem->expect("ATDT5550100"); // never answered
    // Must be the state number that WaitingMachine tests for its error branch, otherwise a cancel
    // would never reach the reports.
    f.session.errorState = 9;
    ASSERT_EQ(StartFaxSession(f.session, nullptr, WaitingMachine), 0);
    EXPECT_TRUE(f.port.inUse());
    // The script has one step, so it is done once the dial command has arrived; the cancel then
    // meets a machine that waits in state 1.
    ASSERT_TRUE(WaitFor([&] { return f.modem->scriptDone(); }));
    RequestCancel(f.session);
    ASSERT_TRUE(WaitFor([&] { return !f.events.finishes.isEmpty(); }));
    EXPECT_EQ(f.session.progress, FaxStatus::UserAbort);
    EXPECT_EQ(f.events.finishes, QList<int>{ FaxError::CancelRequested });
    EXPECT_EQ(f.events.errors, QList<int>{ FaxError::CancelRequested });
    ASSERT_FALSE(f.events.statuses.isEmpty());
    EXPECT_EQ(f.events.statuses.last(), std::make_pair(int(FaxStatus::UserAbort), 2));
    EXPECT_FALSE(f.port.inUse());
    // The triggers are given back: a new session can take them all again.
    f.port.setMaxTriggers(5);
    // The startup function fails the start on purpose. Getting its code back, and not
    // NoTriggerSlots, shows that the five slots were enough and that the first session left none
    // taken.
    EXPECT_EQ(StartFaxSession(
                      f.session, [](FaxSession &s) { s.error = FaxError::BadModemResponse; },
                      WaitingMachine),
              FaxError::BadModemResponse);
}

TEST(FaxSession, AModemThatGoesAwayEndsTheSessionAtOnce)
{
    EngineFixture f;
    f.modem->expect("ATDT5550100"); // never answered: the modem is unplugged while dialling
    f.session.errorState = 9;
    ASSERT_EQ(StartFaxSession(f.session, nullptr, WaitingMachine), 0);
    // The line is cut after the command has been taken, so the loss happens during the wait and
    // not during the start.
    ASSERT_TRUE(WaitFor([&] { return f.modem->scriptDone(); }));
    f.line->hangUp();
    // The machine has no time-out here: only the lost line can end the session.
    ASSERT_TRUE(WaitFor([&] { return !f.events.finishes.isEmpty(); }));
    EXPECT_EQ(f.events.finishes, QList<int>{ FaxError::PortIoError });
    EXPECT_EQ(f.events.errors, QList<int>{ FaxError::PortIoError });
    EXPECT_FALSE(f.port.inUse());
}

TEST(FaxSession, NoTriggerSlotsFinishesAtOnce)
{
    EngineFixture f;
    // Three slots are too few for a session; the cancel test gets by with five.
    f.port.setMaxTriggers(3);
    bool machineRan = false;
    EXPECT_EQ(
            StartFaxSession(f.session, nullptr, [&](FaxSession &, int, int) { machineRan = true; }),
            FaxError::NoTriggerSlots);
    EXPECT_FALSE(machineRan);
    // The error is already reported when the call returns, while the finish report is waited for
    // below.
    EXPECT_EQ(f.events.errors, QList<int>{ FaxError::NoTriggerSlots });
    ASSERT_TRUE(WaitFor([&] { return !f.events.finishes.isEmpty(); }));
    EXPECT_EQ(f.events.finishes, QList<int>{ FaxError::NoTriggerSlots });
}

TEST(FaxSession, FailedStartupSendsLastReportAndFinishes)
{
    EngineFixture f;
    bool machineRan = false;
    const int result = StartFaxSession(
            f.session,
            [](FaxSession &s) {
                // The progress set here is what the last status carries: the pair is
                // InitializingModem with report kind 2.
                s.progress = FaxStatus::InitializingModem;
                // ReportError also stores the code in s.error, and that makes the start fail and
                // return it before the machine has run.
                ReportError(s, FaxError::BadModemResponse);
            },
            [&](FaxSession &, int, int) { machineRan = true; });
    EXPECT_EQ(result, FaxError::BadModemResponse);
    EXPECT_FALSE(machineRan);
    EXPECT_EQ(f.events.statuses,
              (QList<std::pair<int, int>>{ { FaxStatus::InitializingModem, 2 } }));
    ASSERT_TRUE(WaitFor([&] { return !f.events.finishes.isEmpty(); }));
    EXPECT_EQ(f.events.finishes, QList<int>{ FaxError::BadModemResponse });
}

TEST(FaxSession, EventEntryFiltersAndReportsStatus)
{
    EngineFixture f;
    QList<int> handled;
    f.session.errorState = 9;
    ASSERT_EQ(StartFaxSession(f.session, nullptr,
                              [&](FaxSession &s, int message, int handle) {
                                  // Counts just the events that EnterFaxEvent lets through, so
                                  // filtered ones show up as a list that does not grow.
                                  if (EnterFaxEvent(s, message, handle))
                                      handled.append(handle);
                              }),
              0);
    EXPECT_EQ(handled, QList<int>{ 0 }); // the first run, as the data trigger

    // Data arrives: the machine runs with the data trigger.
    f.modem->send("RING\r\n");
    ASSERT_TRUE(WaitFor([&] { return handled.size() == 2; }));
    EXPECT_EQ(handled.last(), f.session.dataTrigger);

    // The status timer only reports (every StatusInterval second).
    ASSERT_TRUE(WaitFor([&] { return !f.events.statuses.isEmpty(); }, 3000));
    EXPECT_EQ(f.events.statuses.first().second, 0);
    // Still 2: the status timer's event was dealt with inside EnterFaxEvent, which did not pass it
    // on.
    EXPECT_EQ(handled.size(), 2);

    // Status due: reported before the state handling of the next event.
    f.session.modem.statusDue = true;
    const auto before = f.events.statuses.size();
    int handle = f.session.timeoutTimer;
    // Called directly, without the machine, so that the return value and the status count can be
    // checked for one event. A due status does not use up the event: it is reported, the flag is
    // cleared and the caller still gets true.
    EXPECT_TRUE(EnterFaxEvent(f.session, TVfComPort::TriggerTimer, handle));
    EXPECT_EQ(f.events.statuses.size(), before + 1);
    EXPECT_FALSE(f.session.modem.statusDue);

    // Unknown handles are ignored, and so is everything in the error state.
    handle = 77;
    EXPECT_FALSE(EnterFaxEvent(f.session, TVfComPort::TriggerTimer, handle));
    // Even the known time-out handle and a cancel are refused now, so a session that is already
    // ending is not sent into its error handling again.
    f.session.state = f.session.errorState;
    handle = f.session.timeoutTimer;
    EXPECT_FALSE(EnterFaxEvent(f.session, TVfComPort::TriggerTimer, handle));
    EXPECT_FALSE(EnterFaxEvent(f.session, FaxMessage::Cancel, handle));
    // This machine has no finishing state, so the test ends the session itself.
    FinishFaxSession(f.session);
}

TEST(FaxSession, QuestionsToTheComponent)
{
    EngineFixture f;
    f.events.nextFaxes.append({ QStringLiteral("5550100"), QStringLiteral("/tmp/send/fax00001.apf"),
                                QStringLiteral("cov00001.apf") });
    ASSERT_EQ(AskNextFax(f.session), FaxAnswer::Yes);
    EXPECT_EQ(f.session.phoneNumber, QStringLiteral("5550100"));
    // The fax and cover names come back in upper case, while the name from AskFaxName further down
    // is kept as given.
    EXPECT_EQ(f.session.faxFile, QStringLiteral("/TMP/SEND/FAX00001.APF"));
    EXPECT_EQ(f.session.coverFile, QStringLiteral("COV00001.APF"));
    // The list held one entry and the first question took it, so the second is answered with No.
    EXPECT_EQ(AskNextFax(f.session), FaxAnswer::No);

    f.events.accept = FaxAnswer::No;
    EXPECT_EQ(AskAcceptFax(f.session), FaxAnswer::No);
    f.events.name = QStringLiteral("/tmp/in.apf");
    AskFaxName(f.session);
    EXPECT_EQ(f.session.faxFile, QStringLiteral("/tmp/in.apf"));

    ReportLog(f.session, FaxLog::ReceiveSkipped);
    EXPECT_EQ(f.events.logs, QList<int>{ FaxLog::ReceiveSkipped });
    ReportError(f.session, FaxError::FileRejected);
    EXPECT_EQ(f.session.error, FaxError::FileRejected);
    f.session.progress = FaxStatus::Answering;
    EXPECT_EQ(SessionStatusText(f.session), QStringLiteral("Answering incoming call"));
}

} // namespace
