/*
 * Maps the outcome of one exchange to the process exit status, grouping outcomes that share a
 * status.
 */
#include "cli/ExitStatus.h"

namespace cli::exitstatus {

Status ofOutcome(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Correct:
        return Success;
    case Outcome::ErrorReading:
        return ErrorReading;
    case Outcome::Incomplete:
    case Outcome::NoReply:
        return NoAnswer;
    case Outcome::CrcError:
    case Outcome::Exception:
    case Outcome::OtherSender:
    case Outcome::TwoAnswers:
    case Outcome::TransactionMismatch:
        return BadAnswer;
    case Outcome::EchoMismatch:
        return EchoMismatch;
    }
    // Only a value outside the cases above gets here, and it never passes for success.
    return BadAnswer;
}

} // namespace cli::exitstatus
