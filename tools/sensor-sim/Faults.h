#pragma once

#include "Bytes.h"
#include "Sensor.h"

#include <random>
#include <string>
#include <vector>

namespace sim {

// One fault as switched on by `--fault` or the `fault` command, e.g. "split:3:20".
struct Fault
{
    std::string name;
    std::vector<int> args;
    std::string text; // as given
};

// The parts of `text` between the separators ("a,,b" has three).
std::vector<std::string> splitAt(const std::string &text, char separator);

// Adds `fault`, replacing one of the same name.
void addFault(std::vector<Fault> &faults, const Fault &fault);

// Parses a fault text; on failure returns false and says why in `error`.
bool parseFault(const std::string &text, Fault &fault, std::string &error);

// One write of the reply, `gapBefore` seconds after the previous one ended
// (for the first piece: after the request was taken).
struct Piece
{
    double gapBefore = 0.0;
    Bytes bytes;
};

// How one reply goes onto the line once the faults are applied.
struct Plan
{
    bool silent = false;
    bool closeLine = false;
    std::vector<Piece> pieces;
    std::string faultNames = "none"; // names joined by '+'
    std::string faultTexts = "none";
};

// Applies the faults, in a fixed order (content, CRC, length, garbage, timing),
// to the sensor's answer to `request`. `rng` supplies the garbage bytes.
Plan planReply(const Bytes &request, const Answer &answer, const std::vector<Fault> &faults,
               std::mt19937 &rng);

// Writes the plan a byte at a time, each byte at least `characterTime` seconds
// after the one before, as a real line delivers them; pauses already planned
// stay where they are if they are longer.
void pace(Plan &plan, double characterTime);

} // namespace sim
