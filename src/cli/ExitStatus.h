#pragma once

#include "cli/Rows.h"

// The exit status of hygrobench-cli, for scripts to branch on. A run that
// makes several exchanges (poll, check, an address list) ends with the
// highest status among them, unless the port or stdout failed.
namespace cli::exitstatus {

enum Status : int {
    Success = 0,
    Refused = 2,      // bad usage: an unknown option or command, a value out of range
    PortFailure = 3,  // the port cannot be opened, a request cannot be written, or the port was lost
    NoAnswer = 4,     // no reply, or an incomplete one
    BadAnswer = 5,    // CRC error, exception reply, a reply from another address or function, two answers
    ErrorReading = 6, // the sensor answered with its error reading (65535)
    EchoMismatch = 7, // a write's echo names another register or value
    CheckFailed = 8,  // check: a reading beyond the tolerance
    OutputFailed = 9, // the results could not be written to stdout
    SeveralTook = 10, // a write's reply was garbled: several sensors may have taken it
};

Status ofOutcome(Outcome outcome);

} // namespace cli::exitstatus
