#pragma once

#include "faxengine/faxsession.h"
#include "faxengine/protocol/pagepump.h"
#include "faxengine/protocol/transmitmachine.h"
#include "faxengine/protocol/transmitstates.h"

#include <string>

// The transmit machine at work on one event. Its jobs live in their own files:
// transmitmachine.cpp (events, faxes, dialling, the end of a fax), transmitpage.cpp (the pages),
// class1transmit.cpp (T.30 run by the engine), class2transmit.cpp (T.30 run by the modem).
class Transmitter
{
public:
    Transmitter(FaxSession &session, TransmitData &transmit);

    void run(int message, int handle);

private:
    enum class Event { Data, Timeout, OutputFree, OutputUsed, Other };

    // transmitmachine.cpp
    Event classify(int message, int handle) const;
    TransmitState state() const;
    void setState(TransmitState next);
    void fail(int code);
    bool isClass1() const { return s.faxClass == fcClass1; }
    bool isClass20() const { return s.faxClass == fcClass2_0; }
    void setStatusDue() { m.statusDue = true; }
    void timeout();
    void lineState(const std::string &line);
    void actionState(Event event);
    void nextFax();
    void prepare();
    void dial();
    bool dialFailure(const std::string &line);
    void busyHandling();
    void redialWait(Event event);
    void faxSent();
    void noMoreFaxes();
    void error();

    // transmitpage.cpp
    void waitXon(Event event);
    void waitOutputFree(Event event);
    void pageStart();
    void startCover();
    void textCover(Event event);
    void textCoverData();
    void page();
    void pageDataEvent(Event event);
    void pageData();
    void pageSent(Event event);
    bool morePagesFollow() const;
    int readPageHeader();
    bool lineFine() const; // the vertical resolution in force on the line
    int seekCurrentPage();
    int rewindCurrentPage(); // back to the start of the page being sent, to send it again
    int advancePage();
    void closeFiles();
    void closeCoverText();
    void discardInputWatchingCarrier();
    void armOutputFree();
    void armOutputUsed();

    // class1transmit.cpp
    void retrain();
    void repeatTraining(bool abortReception);
    void sendPageAgain();
    void class1Timeout();
    void class1Select(const std::string &line);
    void class1Answer(const std::string &line);
    void sendTsi(const std::string &line);
    void sendDcs(const std::string &line);
    void trainingModulation(const std::string &line);
    void trainingCheck(const std::string &line);
    void trainingSent(const std::string &line);
    void trainingAnswer(const std::string &line);
    void pageCarrier(const std::string &line);
    void class1PageEnd(const std::string &line);
    void postPage();
    void postPageCommand(const std::string &line);
    void postPageSent(const std::string &line);
    void postPageResponse(const std::string &line);
    void sendDcn(const std::string &line);
    void disconnect(const std::string &line);
    void hangingUp(const std::string &line);

    // class2transmit.cpp
    void class2Setup(const std::string &line);
    void class2Answer(const std::string &line);
    void class2Negotiation(const std::string &line);
    void class2PageEnd();
    void class2EndOfPage(const std::string &line);
    void class2PageStatus(const std::string &line);
    void retransmit(const std::string &line);
    void nextPage();

    FaxSession &s;
    TransmitData &t;
    ModemData &m;
    PageSender pump;
};
