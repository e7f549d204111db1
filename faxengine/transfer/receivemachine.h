#pragma once

#include <QFile>
#include <QString>

struct FaxSession;

// The receive record of a receive component: what the receive machine keeps beside the session.
struct ReceiveData {
    bool oneFax = false;
    bool constantStatus = false;
    bool firstReported = false;
    int lastByte = -1;                 // previous page-data byte; -1 none
    int pageBoundary = 3;              // 2 next page of the open file, 3 new file, 4 end of document
    int state = 1;                     // 1 .. 37
    int startState = 1;
    int namingMode = 1;
    bool morePages = false;
    QFile file;                        // the fax being received
};

void ReceiveStartup(FaxSession &session, ReceiveData &receive);
void ReceiveMachine(FaxSession &session, ReceiveData &receive, int message, int handle);
