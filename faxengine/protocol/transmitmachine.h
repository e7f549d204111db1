#pragma once

#include "apf.h"
#include "faxengine/protocol/pagepump.h"
#include "faxengine/protocol/resolutionmatch.h"

#include <QFile>
#include <QString>

#include <memory>

struct FaxSession;
class SendFaxFile;

// The transmit record of a send component: what the transmit machine keeps beside the session
// (the machine's state itself is the session's state, TransmitState in transmitstates.h).
struct TransmitData
{
    TransmitData();
    ~TransmitData();

    bool safeMode = true; // stored and reported only
    int maxSendCount = 50; // blocks per output-free event
    int bufferMinimum = 1000; // bytes kept queued in the port
    bool connectSeen = false; // Class 1 post-page wait saw CONNECT
    int trainingRepeats = 0; // Class 1: DCS and training sent again for want of an answer
    int retransmissions = 0; // of the current page
    int retransmissionLimit = 2;
    QString headerLine;
    QFile coverText;
    bool coverTextOpen = false;
    bool cancelled = false; // the session was asked to stop
    std::unique_ptr<SendFaxFile> file; // the document or APF cover being sent
    ApfPageHeader pageHeader;
    PageOutput output; // the page data on its way to the port
    ResolutionMatch resolution; // the page's scan lines in the resolution in force
    bool class2LineFine = false; // Class 2/2.0: the resolution in force (the modem's +FDCS)
};

// The start-up routine and the state machine handed to StartFaxSession.
void TransmitStartup(FaxSession &session, TransmitData &transmit);
void TransmitMachine(FaxSession &session, TransmitData &transmit, int message, int handle);
