#pragma once

#include "apf.h"
#include "t4packer.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

struct FaxSession;
class SendFaxFile;

// The transmit record of a send component: what the transmit machine keeps beside the session
// (the machine's state itself is the session's state, 1 to 47).
struct TransmitData {
    TransmitData();
    ~TransmitData();

    bool safeMode = true;              // stored and reported only
    int maxSendCount = 50;             // blocks per output-free event
    int bufferMinimum = 1000;          // bytes kept queued in the port
    bool connectSeen = false;          // Class 1 post-page wait saw CONNECT
    int retransmissions = 0;           // of the current page (Class 2/2.0)
    int retransmissionLimit = 2;
    QString headerLine;
    QFile coverText;
    bool coverTextOpen = false;
    bool cancelled = false;            // the session was asked to stop
    std::unique_ptr<SendFaxFile> file; // the document or APF cover being sent
    ApfPageHeader pageHeader;
    QByteArray pending;                // coded bytes the port's output buffer could not take yet
    T4LinePacker packer;               // scan lines of the page, packed without fill
};

namespace TransmitState {
enum : int { NextFax = 1, Redial = 10, Error = 46, Done = 47 };
}

// The start-up routine and the state machine handed to StartFaxSession.
void TransmitStartup(FaxSession &session, TransmitData &transmit);
void TransmitMachine(FaxSession &session, TransmitData &transmit, int message, int handle);
