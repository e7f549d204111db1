/*
 * Drives the transmit and receive state machines through a fax session on the scripted modem. A
 * test starts one direction, whose startup and message callbacks share that direction's data held
 * in the fixture, then waits in finished() for the session's end to be recorded.
 */
#pragma once

#include "faxengine/protocol/receivemachine.h"
#include "faxengine/protocol/transmitmachine.h"
#include "support/enginefixture.h"
#include "testdocument.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

// The state machines of both directions on the scripted modem's line.
struct TransferFixture : ::testing::Test, EngineFixture
{
    QTemporaryDir dir;
    TransmitData transmit;
    ReceiveData receive;

    QString path(const QString &name) const { return dir.filePath(name); }

    int startTransmit()
    {
        return StartFaxSession(
                session, [this](FaxSession &s) { TransmitStartup(s, transmit); },
                [this](FaxSession &s, int message, int handle) {
                    TransmitMachine(s, transmit, message, handle);
                });
    }
    int startReceive()
    {
        // Set before the session starts, so that startup already sees the receiving direction;
        // startTransmit leaves the flag as it finds it.
        session.sending = false;
        return StartFaxSession(
                session, [this](FaxSession &s) { ReceiveStartup(s, receive); },
                [this](FaxSession &s, int message, int handle) {
                    ReceiveMachine(s, receive, message, handle);
                });
    }
    bool finished(int ms = 20000)
    {
        return WaitFor([&] { return !events.finishes.isEmpty(); }, ms);
    }
};
