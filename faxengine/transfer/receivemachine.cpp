/*
 * Start-up does nothing, and every event goes straight to FinishFaxSession.
 */
#include "faxengine/transfer/receivemachine.h"

#include "faxengine/faxsession.h"

void ReceiveStartup(FaxSession &, ReceiveData &) {}
void ReceiveMachine(FaxSession &s, ReceiveData &, int, int) { FinishFaxSession(s); }
