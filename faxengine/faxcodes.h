#pragma once

#include "faxdoc/faxerrors.h"

// Numbers the fax engine reports. Status and error codes, with their texts, are in
// faxdoc/faxerrors.h (FaxStatus, FaxError, StatusText, ErrorText); the log codes below tell the
// components, and through them the fax history, what became of a fax.

namespace FaxLog {
enum : int {
    TransmitStarted = 1,
    TransmitFinished = 2,
    TransmitFailed = 3,
    ReceiveStarted = 4,
    ReceiveFinished = 5,
    ReceiveSkipped = 6,
    ReceiveFailed = 7,
};
}
