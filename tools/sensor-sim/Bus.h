#pragma once

#include "Sensor.h"

#include <utility>
#include <vector>

namespace sim {

// What the sensors on one bus put on the line for one received frame.
struct BusAnswer
{
    Answer answer;             // one sensor's answer, or the collision of several
    std::size_t answering = 0; // how many sensors answered
    // Address changes to make once the reply is out: (sensor index, new address).
    std::vector<std::pair<std::size_t, std::uint8_t>> newAddresses;
};

// Answers one frame as every sensor on the bus does (readings[i] are those of
// devices[i]). Several answering at once (a request to 250, or two sensors of
// one address) collide: see collide().
BusAnswer answerOnBus(const Bytes &frame, std::vector<Device> &devices,
                      const std::vector<Readings> &readings);

// Frames sent at once by several transmitters, as the line carries them: a
// wired-AND, byte by byte from the first. The line idles at 1 and a 0 from
// any transmitter wins, so the bytes all frames agree on survive and the rest
// (address, values, CRC) come out garbled; where the shorter frames have
// ended, the longest goes on alone.
Bytes collide(const std::vector<Bytes> &frames);

} // namespace sim
