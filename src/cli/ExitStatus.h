#pragma once

#include "core/Exchange.h"

// The exit status of hygrobench-cli, for scripts to branch on.
namespace exitstatus {

enum Status : int {
    Success = 0,
    Refused = 2,     // bad usage, or an input the window's checks refuse
    PortFailure = 3, // the port cannot be opened, or it was lost
    NoAnswer = 4,    // no reply, or an incomplete one
    BadAnswer = 5,   // CRC error, exception reply, or a reply from another address
};

// The status of an exchange that ended with `result` on a port still open.
Status ofResult(Exchange::Result result);

} // namespace exitstatus
