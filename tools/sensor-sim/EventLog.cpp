/*
 * Turns simulator events into lines of JSON text. Each event method assembles one whole object by
 * hand, formatting times with jsonTime() and passing free text through jsonString(), then gives it
 * to write(), the one place that puts text in the file. Events logged before a successful open()
 * are dropped.
 */
#include "EventLog.h"

#include <ctime>

namespace sim {

double monotonicNow()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            // Bytes from 0x80 up land here thanks to the unsigned cast, so UTF-8 text stays as it
            // is.
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonTime(double t)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", t);
    return text;
}

EventLog::~EventLog()
{
    if (m_file)
        std::fclose(m_file);
}

bool EventLog::open(const std::string &path)
{
    // Append mode keeps the lines already in the file.
    m_file = std::fopen(path.c_str(), "a");
    return m_file != nullptr;
}

void EventLog::received(double t, double tEnd, const std::string &hex, bool crcOk, int rate,
                        int ownRate)
{
    // A negative rate leaves both fields out; 4800 against an ownRate of 9600 adds rate 4800 and
    // heard false.
    const std::string heard = rate < 0 ? ""
                                       : ", \"rate\": " + std::to_string(rate) + ", \"heard\": "
            + (rate == ownRate ? "true" : "false");
    write("{\"t\": " + jsonTime(t) + ", \"t_end\": " + jsonTime(tEnd) + ", \"ev\": \"rx\", \"hex\": "
          + jsonString(hex) + ", \"crc_ok\": " + (crcOk ? "true" : "false") + heard + "}");
}

void EventLog::sent(double t, double tEnd, const std::string &hex, const std::string &fault,
                    const std::string &faultText)
{
    write("{\"t\": " + jsonTime(t) + ", \"t_end\": " + jsonTime(tEnd) + ", \"ev\": \"tx\", \"hex\": "
          + jsonString(hex) + ", \"fault\": " + jsonString(fault)
          + ", \"fault_text\": " + jsonString(faultText) + "}");
}

void EventLog::withheld(double t, const std::string &fault)
{
    write("{\"t\": " + jsonTime(t) + ", \"ev\": \"noreply\", \"fault\": " + jsonString(fault) + "}");
}

void EventLog::line(double t, bool open, const std::string &path)
{
    write("{\"t\": " + jsonTime(t) + ", \"ev\": \"line\", \"state\": \""
          + (open ? "open" : "closed") + "\", \"path\": " + jsonString(path) + "}");
}

void EventLog::noise(double t, long long rate, long long bytes)
{
    write("{\"t\": " + jsonTime(t) + ", \"ev\": \"noise\", \"rate\": " + std::to_string(rate)
          + ", \"bytes\": " + std::to_string(bytes) + "}");
}

void EventLog::write(const std::string &json)
{
    // Lets callers log without checking whether a log was opened.
    if (!m_file)
        return;
    std::fputs(json.c_str(), m_file);
    std::fputc('\n', m_file);
    std::fflush(m_file);
}

} // namespace sim
