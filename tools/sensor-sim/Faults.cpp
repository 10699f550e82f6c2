/*
 * Turns fault texts into changes to a sensor's reply. parseFault() checks a text against the
 * kKinds table and fills a Fault; addFault() keeps one of each name in the list; planReply() edits
 * the reply bytes and then cuts them into timed pieces. pace() can afterwards break those pieces
 * into single bytes spaced by the character time. planReply() relies on the argument counts and
 * ranges that parseFault() has checked.
 */
#include "Faults.h"

#include <algorithm>
#include <cstdlib>
#include <map>

namespace sim {

namespace {

constexpr int kMaxArg = 600000; // ten minutes in ms; far above any sensible count too

struct FaultKind
{
    const char *name;
    std::size_t minArgs;
    std::size_t maxArgs;
    int firstMin = 0; // range of the first argument
    int firstMax = kMaxArg;
};

// Columns: name, fewest and most arguments, then the range of the first one, 0 to kMaxArg where
// left out. So short takes at most one argument, of 1 or more, and split needs exactly two, the
// first at least 2.
const FaultKind kKinds[] = {
    {"silent", 0, 0},
    {"delay", 1, 1},
    {"bad-crc", 0, 0},
    {"short", 0, 1, 1},
    {"split", 2, 2, 2},
    {"bytewise", 1, 1},
    {"junk-lead", 1, 1, 1},
    {"junk-trail", 1, 1, 1},
    {"error-reading", 0, 0},
    {"wrong-address", 0, 1, 0, 255},
    {"exception", 1, 1, 1, 255},
    {"gap", 1, 1},
    {"close-line", 0, 0},
    {"echo", 0, 0},
};

bool parseArg(const std::string &text, int &value)
{
    // Digits only, so no sign gets through, and seven of them fit an int before the comparison
    // with kMaxArg.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos
        || text.size() > 7)
        return false;
    value = std::atoi(text.c_str());
    return value <= kMaxArg;
}

bool has(const std::vector<Fault> &faults, const char *name, const Fault **found = nullptr)
{
    for (const Fault &f : faults) {
        if (f.name == name) {
            if (found)
                *found = &f;
            return true;
        }
    }
    return false;
}

double seconds(int ms)
{
    return ms / 1000.0;
}

} // namespace

std::vector<std::string> splitAt(const std::string &text, char separator)
{
    // Empty text still yields one empty part, which is why parseFault() can read parts[0] without
    // a check.
    std::vector<std::string> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(separator, from);
        parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 1;
    }
}

void addFault(std::vector<Fault> &faults, const Fault &fault)
{
    faults.erase(std::remove_if(faults.begin(), faults.end(),
                                [&fault](const Fault &f) { return f.name == fault.name; }),
                 faults.end());
    faults.push_back(fault);
}

bool parseFault(const std::string &text, Fault &fault, std::string &error)
{
    const std::vector<std::string> parts = splitAt(text, ':');
    const FaultKind *kind = nullptr;
    for (const FaultKind &k : kKinds) {
        if (parts[0] == k.name)
            kind = &k;
    }
    if (!kind) {
        error = "unknown fault '" + parts[0] + "'";
        return false;
    }
    const std::size_t argc = parts.size() - 1;
    if (argc < kind->minArgs || argc > kind->maxArgs) {
        error = "wrong number of arguments for '" + parts[0] + "'";
        return false;
    }
    Fault parsed{parts[0], {}, text};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        int value = 0;
        if (!parseArg(parts[i], value)) {
            error = "bad argument '" + parts[i] + "' for '" + parts[0] + "'";
            return false;
        }
        parsed.args.push_back(value);
    }
    // The table limits just the first argument; later ones have parseArg()'s range of 0 to
    // kMaxArg.
    if (!parsed.args.empty()
        && (parsed.args[0] < kind->firstMin || parsed.args[0] > kind->firstMax)) {
        error = "argument out of range for '" + parts[0] + "'";
        return false;
    }
    fault = parsed;
    return true;
}

Plan planReply(const Bytes &request, const Answer &answer, const std::vector<Fault> &faults,
               std::mt19937 &rng)
{
    Plan plan;
    if (!faults.empty()) {
        plan.faultNames.clear();
        plan.faultTexts.clear();
        for (const Fault &f : faults) {
            plan.faultNames += (plan.faultNames.empty() ? "" : "+") + f.name;
            plan.faultTexts += (plan.faultTexts.empty() ? "" : "+") + f.text;
        }
    }
    // close-line wins over silent, and both end planning with no pieces, so even echo adds
    // nothing.
    if (has(faults, "close-line")) {
        plan.closeLine = true;
        return plan;
    }
    if (has(faults, "silent")) {
        plan.silent = true;
        return plan;
    }

    Bytes reply = answer.reply;
    const Fault *f = nullptr;
    if (has(faults, "exception", &f)) {
        reply = exceptionReply(reply[0], static_cast<std::uint8_t>(reply[1] & 0x7F),
                               static_cast<std::uint8_t>(f->args[0]));
    } else if (has(faults, "error-reading") && answer.kind == AnswerKind::Measurement) {
        // Overwrites everything between the three leading bytes and the CRC, then renews the CRC
        // so the frame still checks.
        std::fill(reply.begin() + 3, reply.end() - 2, 0xFF);
        reply.resize(reply.size() - 2);
        appendCrc(reply);
    }
    if (has(faults, "wrong-address", &f)) {
        // Without an argument the address moves on by one, and 247 wraps to 1, so it differs from
        // the real one.
        reply[0] = f->args.empty() ? static_cast<std::uint8_t>(reply[0] % 247 + 1)
                                   : static_cast<std::uint8_t>(f->args[0]);
        reply.resize(reply.size() - 2);
        appendCrc(reply);
    }
    // Has to follow the edits above, which recompute the CRC and would undo it.
    if (has(faults, "bad-crc"))
        reply.back() ^= 0xFF;
    if (has(faults, "short", &f)) {
        const std::size_t cut = f->args.empty() ? 3 : static_cast<std::size_t>(f->args[0]);
        // A 7-byte reply loses 3 bytes by default and keeps 4; a cut of 7 or more leaves one byte.
        reply.resize(reply.size() > cut ? reply.size() - cut : 1);
    }
    std::uniform_int_distribution<int> anyByte(0, 255);
    if (has(faults, "junk-lead", &f)) {
        Bytes junk;
        for (int i = 0; i < f->args[0]; ++i)
            junk.push_back(static_cast<std::uint8_t>(anyByte(rng)));
        reply.insert(reply.begin(), junk.begin(), junk.end());
    }
    if (has(faults, "junk-trail", &f)) {
        for (int i = 0; i < f->args[0]; ++i)
            reply.push_back(static_cast<std::uint8_t>(anyByte(rng)));
    }

    // Cut positions inside the reply, each with the pause written there.
    std::map<std::size_t, double> cuts;
    auto cutAt = [&cuts](std::size_t at, double gap) {
        cuts[at] = std::max(cuts[at], gap);
    };
    const std::size_t size = reply.size();
    if (has(faults, "bytewise", &f)) {
        for (std::size_t i = 1; i < size; ++i)
            cutAt(i, seconds(f->args[0]));
    }
    if (has(faults, "split", &f)) {
        const std::size_t pieces = static_cast<std::size_t>(f->args[0]);
        for (std::size_t k = 1; k < pieces; ++k) {
            // split:3 on 7 bytes cuts at 2 and 4, giving pieces of 2, 2 and 3 bytes. With more
            // pieces than bytes, position 0 is skipped and repeated positions merge in the map.
            const std::size_t at = k * size / pieces;
            if (at > 0 && at < size)
                cutAt(at, seconds(f->args[1]));
        }
    }
    // A one-byte reply would be cut at 0, leaving an empty first piece.
    if (has(faults, "gap", &f) && size >= 2)
        cutAt(size / 2, seconds(f->args[0]));

    double gapBefore = has(faults, "delay", &f) ? seconds(f->args[0]) : 0.0;
    std::size_t begin = 0;
    // The map yields cuts in ascending order; each pause belongs to the piece after its cut, while
    // delay goes before the first.
    for (const auto &[at, gap] : cuts) {
        plan.pieces.push_back({gapBefore, Bytes(reply.begin() + begin, reply.begin() + at)});
        gapBefore = gap;
        begin = at;
    }
    plan.pieces.push_back({gapBefore, Bytes(reply.begin() + begin, reply.end())});
    // An RS-485 adapter that hears its own transmitter: the request comes back
    // first, at once, and the reply follows on its own schedule.
    if (has(faults, "echo"))
        plan.pieces.insert(plan.pieces.begin(), Piece{0.0, request});
    return plan;
}

void pace(Plan &plan, double characterTime)
{
    std::vector<Piece> bytewise;
    for (const Piece &piece : plan.pieces) {
        for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
            // With a character time of 1 ms, two 2-byte pieces with gaps of 0 and 20 ms become
            // four writes with gaps of 0, 1, 20 and 1 ms.
            const double gap = i == 0 ? piece.gapBefore : 0.0;
            bytewise.push_back({bytewise.empty() ? gap : std::max(gap, characterTime),
                                Bytes{piece.bytes[i]}});
        }
    }
    if (!bytewise.empty())
        plan.pieces = bytewise;
}

} // namespace sim
