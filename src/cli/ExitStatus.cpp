#include "cli/ExitStatus.h"

namespace exitstatus {

Status ofResult(Exchange::Result result)
{
    switch (result) {
    case Exchange::Correct:
        return Success;
    case Exchange::Incomplete:
    case Exchange::NoReply:
        return NoAnswer;
    case Exchange::CrcError:
    case Exchange::Exception:
    case Exchange::OtherSender:
        return BadAnswer;
    }
    return BadAnswer;
}

} // namespace exitstatus
