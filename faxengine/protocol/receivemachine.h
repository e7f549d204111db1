#pragma once

#include "faxengine/protocol/pagepump.h"
#include "faxengine/protocol/receivefaxfile.h"
#include "faxengine/responsecollector.h"

struct FaxSession;

// The receive record of a receive component: what the receive machine keeps beside the session
// (the machine's state itself is the session's state, ReceiveState in receivestates.h).
struct ReceiveData
{
    bool oneFax = false;
    bool constantStatus = false;
    bool firstReported = false; // a first status report is out and no last one yet
    int pageBoundary = 3; // 2 next page of the open file, 3 new file, 4 end of document
    bool pageDropped = false; // Class 2/2.0: the modem reported the last page bad
    bool askPageAgain = false; // Class 2/2.0: the modem found the last page good, we did not
    int startState = 1;
    int namingMode = 1; // 1 counter names, 2 month-day names
    bool morePages = false; // Class 1: the post-page message was MPS
    bool endOfMessage = false; // Class 1: it was EOM (back to phase B for the next pages)
    bool pageConfirmed = false; // Class 1: the last page is stored and MCF went out for it
    bool pageRejected = false; // Class 1: RTN went out for the last page; its repeat replaces it
    bool pageDataEnded = false; // the open page's data has come to its end on the line
    bool cancelled = false;
    bool hungUp = false; // the call was hung up already (rejected)
    TrainingCounter training;
    PageInput input; // page data on its way to the file
    ReceiveFaxFile file;
};

void ReceiveStartup(FaxSession &session, ReceiveData &receive);
void ReceiveMachine(FaxSession &session, ReceiveData &receive, int message, int handle);
