/*
 * Declares the object that takes one event through the receive states. run() is the only way in;
 * it calls the private handlers, which pick the next state with setState(). Apart from the pump
 * the object holds only references, so the session and the receive record must outlive it and
 * carry the call from one event to the next.
 */
#pragma once

#include "faxengine/faxsession.h"
#include "faxengine/protocol/pagepump.h"
#include "faxengine/protocol/receivemachine.h"
#include "faxengine/protocol/receivestates.h"

#include <string>

// The receive machine at work on one event. Its jobs live in their own files:
// receivemachine.cpp (events, calls, answering, the pages into the file, the end of a call),
// class1receive.cpp (T.30 run by the engine), class2receive.cpp (T.30 run by the modem).
class Receiver
{
public:
    Receiver(FaxSession &session, ReceiveData &receive);

    void run(int message, int handle);

private:
    // What run() makes of the message and handle. Data also stands for characters found waiting
    // between two steps, and Other covers a cancel.
    enum class Event { Data, Timeout, Other };

    // receivemachine.cpp
    ReceiveState state() const;
    void setState(ReceiveState next);
    void fail(int code);
    bool isClass1() const { return s.faxClass == fcClass1; }
    bool isClass20() const { return s.faxClass == fcClass2_0; }
    void setStatusDue() { m.statusDue = true; }
    void stopTimeout();
    void firstReport();
    void timeout();
    void lineState(const std::string &line);
    void actionState(Event event);
    void newCall();
    void readyForCalls();
    void waitForCall(const std::string &line);
    void answer();
    void pageStart();
    void pageData(Event event);
    void callDone();
    void error();
    bool createReceiveFile();
    // Returns 0 or the code of the first step that failed; the page is not finished if the flush
    // before it fails.
    int finishReceivedPage(bool cutOff = false);
    void accepted();
    // With class2 set, the modem is sent its own command to end the call before the line is hung
    // up.
    void rejected(bool class2);
    void closeFile(int logCode);

    // class1receive.cpp
    void retrain();
    void class1Timeout();
    void class1Select(const std::string &line);
    void sendCsi(const std::string &line);
    void sendDis(const std::string &line);
    void callerFrames(const std::string &line);
    void repeatIdentification();
    void identifyAgain();
    void trainingCarrier(const std::string &line);
    void trainingCheck(Event event);
    void sendFtt(const std::string &line);
    void trainingEnd(const std::string &line);
    void sendCfr(const std::string &line);
    void pageCarrier(const std::string &line);
    void pageCarrierGone(const std::string &line);
    void postPageMessage(const std::string &line);
    void finishPage();
    void sendMcf(const std::string &line);
    // Returns false while there is still something to wait for.
    bool waitDcn();
    void hangingUp(const std::string &line);

    // class2receive.cpp
    void class2Setup(const std::string &line);
    void class2Connection(const std::string &line);
    void class2Negotiation(const std::string &line);
    void class2PostPage(const std::string &line);
    void class2HangUp(const std::string &line);

    FaxSession &s;
    ReceiveData &r;
    // The session's own modem data, not a copy, so that changes made by a handler are there at the
    // next event.
    ModemData &m;
    // Works on the input and the file of the receive record, so that page bytes taken in one event
    // are there in the next.
    PageReceiver pump;
};
