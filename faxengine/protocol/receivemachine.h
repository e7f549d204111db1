#pragma once

#include "faxengine/responsecollector.h"
#include "faxengine/protocol/receivefaxfile.h"

#include <QByteArray>

struct FaxSession;

// The receive record of a receive component: what the receive machine keeps beside the session
// (the machine's state itself is the session's state, 1 to 37).
struct ReceiveData {
    bool oneFax = false;
    bool constantStatus = false;
    bool firstReported = false;        // a first status report is out and no last one yet
    int lastByte = -1;                 // previous page-data byte; -1 none
    int pageBoundary = 3;              // 2 next page of the open file, 3 new file, 4 end of document
    bool pageDropped = false;          // Class 2/2.0: the modem reported the last page bad
    int startState = 1;
    int namingMode = 1;                // 1 counter names, 2 month-day names
    bool morePages = false;            // Class 1: the post-page message was MPS
    bool cancelled = false;
    bool hungUp = false;               // the call was hung up already (rejected)
    TrainingCounter training;
    QByteArray buffer;                 // page data waiting to be written (up to 4096 bytes)
    ReceiveFaxFile file;
};

namespace ReceiveState {
enum : int { NewCall = 1, CallDone = 35, Error = 36, Done = 37 };
}

void ReceiveStartup(FaxSession &session, ReceiveData &receive);
void ReceiveMachine(FaxSession &session, ReceiveData &receive, int message, int handle);
