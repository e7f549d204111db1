/*
 * Start-up does nothing, and each event finishes the session at once, leaving the transmit data
 * untouched.
 */
#include "faxengine/transfer/transmitmachine.h"

#include "faxengine/faxsession.h"

class SendFaxFile {};

TransmitData::TransmitData() = default;
TransmitData::~TransmitData() = default;

void TransmitStartup(FaxSession &, TransmitData &) {}
void TransmitMachine(FaxSession &s, TransmitData &, int, int) { FinishFaxSession(s); }
