/*
 * Puts one received frame to each simulated sensor in turn and merges the replies into one
 * BusAnswer, passing them through collide() when more than one sensor replied.
 */
#include "Bus.h"

#include <algorithm>

namespace sim {

Bytes collide(const std::vector<Bytes> &frames)
{
    Bytes line;
    for (const Bytes &frame : frames) {
        for (std::size_t i = 0; i < frame.size(); ++i) {
            // Frames 01 03 and 02 03 07 give 00 03 07.
            if (i < line.size())
                line[i] &= frame[i];
            else
                line.push_back(frame[i]);
        }
    }
    return line;
}

BusAnswer answerOnBus(const Bytes &frame, std::vector<Device> &devices,
                      const std::vector<Readings> &readings)
{
    BusAnswer out;
    std::vector<Bytes> replies;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        Answer a = answer(frame, devices[i], readings[i]);
        if (a.kind == AnswerKind::None)
            continue;
        if (a.newAddress)
            out.newAddresses.emplace_back(i, *a.newAddress);
        // The first replier supplies the other answer fields; a collision replaces just its reply
        // bytes.
        if (replies.empty())
            out.answer = a;
        replies.push_back(a.reply);
    }
    out.answering = replies.size();
    if (replies.size() > 1)
        out.answer.reply = collide(replies);
    return out;
}

} // namespace sim
