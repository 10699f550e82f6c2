// Fuzzes the window model's receive bookkeeping with random chunking, threshold
// changes, takes and discards, against a plain model of its contract: bytes
// come out whole and in order of arrival, and a receive event is due once
// after bytes arrive or the threshold is set, while the buffer holds at least
// a positive threshold of bytes.
//
// Input: a sequence of operations, one byte each, followed by their operands.

#include "core/ReceiveBuffer.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

[[noreturn]] void fail(const char *what, size_t step)
{
    std::fprintf(stderr, "fuzz_receive_buffer: %s (operation %zu)\n", what, step);
    std::abort();
}

struct Model
{
    std::string bytes;
    long long threshold = 0;
    bool news = false; // bytes arrived or the threshold was set since the last event

    bool due() const
    {
        return news && threshold > 0 && static_cast<long long>(bytes.size()) >= threshold;
    }
};

class Reader
{
public:
    Reader(const std::uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool atEnd() const { return m_pos >= m_size; }
    std::uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Up to n bytes, fewer at the end of the input.
    QByteArrayView bytes(size_t n)
    {
        const size_t take = n < m_size - m_pos ? n : m_size - m_pos;
        const QByteArrayView view(reinterpret_cast<const char *>(m_data + m_pos),
                                  static_cast<qsizetype>(take));
        m_pos += take;
        return view;
    }

private:
    const std::uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};

int thresholdFrom(Reader &in)
{
    const std::uint8_t kind = in.byte();
    switch (kind % 4) {
    case 0: // the lengths the handlers set: 0, 1, 6, 7, 9 and their neighbours
        return static_cast<int>(in.byte() % 12);
    case 1:
        return static_cast<std::int8_t>(in.byte());
    case 2: {
        std::int32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) << 8 | in.byte());
        return value;
    }
    default:
        return kind & 0x80 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    Reader in(data, size);
    ReceiveBuffer buffer;
    Model model;
    for (size_t step = 0; !in.atEnd(); ++step) {
        switch (in.byte() % 6) {
        case 0: { // a chunk arrives; an empty one is no arrival
            const QByteArrayView chunk = in.bytes(in.byte() % 48);
            buffer.append(chunk);
            if (!chunk.isEmpty()) {
                model.bytes.append(chunk.data(), static_cast<size_t>(chunk.size()));
                model.news = true;
            }
            break;
        }
        case 1: {
            const int threshold = thresholdFrom(in);
            const bool accepted = buffer.setThreshold(threshold);
            if (accepted != (threshold >= 0))
                fail(accepted ? "a negative threshold was accepted" : "a threshold was refused", step);
            if (accepted) {
                model.threshold = threshold;
                model.news = true;
            }
            break;
        }
        case 2: {
            const QByteArray taken = buffer.takeAll();
            if (taken.toStdString() != model.bytes)
                fail("the bytes taken are not those that arrived, in order", step);
            model.bytes.clear();
            break;
        }
        case 3:
            buffer.discard();
            model.bytes.clear();
            break;
        case 4: {
            const bool due = buffer.eventDue();
            if (buffer.eventDue() != due)
                fail("asking whether an event is due changed the answer", step);
            if (due != model.due())
                fail(due ? "an event is due that should not be" : "an event due was missed", step);
            break;
        }
        default: {
            const bool event = buffer.takeEvent();
            if (event != model.due())
                fail(event ? "a receive event without cause" : "a receive event was missed", step);
            if (event)
                model.news = false;
            if (buffer.takeEvent())
                fail("a second receive event for the same bytes", step);
            break;
        }
        }
        if (buffer.size() != static_cast<qsizetype>(model.bytes.size()))
            fail("size differs from the bytes buffered", step);
        if (buffer.threshold() != model.threshold)
            fail("threshold differs from the one last accepted", step);
    }
    return 0;
}
