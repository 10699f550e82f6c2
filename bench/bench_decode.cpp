// Cost of one measurement reply as the reply handler treats it: the CRC check,
// the decoding into box texts (which formats each value), and the formatting
// alone. Usage: bench_decode [Google Benchmark options]

#include "core/Crc.h"
#include "core/Decode.h"
#include "core/Numbers.h"

#include <QByteArray>
#include <QString>

#include <benchmark/benchmark.h>

namespace {

struct Sample
{
    const char *label;
    QByteArray reply;
};

// Two-register replies of address 1: ordinary, negative temperature, error reading.
const Sample &sample(int index)
{
    static const Sample samples[] = {
        {"25.62C 50.00%", QByteArray::fromHex("01 03 04 0A 02 13 88 55 7D")},
        {"-12.34C 99.99%", QByteArray::fromHex("01 03 04 FB 2E 27 0F F0 EA")},
        {"65535 65535", QByteArray::fromHex("01 03 04 FF FF FF FF FB A7")},
    };
    return samples[index];
}

const QString kStart = QStringLiteral("0");
const QString kTempOffset = QStringLiteral("0.5");
const QString kHumOffset = QStringLiteral("-1");

void crcCheck(benchmark::State &state)
{
    const Sample &s = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(modbus::hasValidCrc(s.reply, 9));
    state.SetLabel(s.label);
}

void decode(benchmark::State &state)
{
    const Sample &s = sample(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(reply::decodeMeasurement(s.reply, 9, kStart, kTempOffset, kHumOffset));
    state.SetLabel(s.label);
}

// What the reply handler spends on one reply: check, then decode.
void wholeReply(benchmark::State &state)
{
    const Sample &s = sample(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(modbus::hasValidCrc(s.reply, 9));
        benchmark::DoNotOptimize(reply::decodeMeasurement(s.reply, 9, kStart, kTempOffset, kHumOffset));
    }
    state.SetLabel(s.label);
}

void formatFixed2(benchmark::State &state)
{
    double value = 25.62;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        benchmark::DoNotOptimize(numbers::formatFixed2(value));
    }
}

} // namespace

BENCHMARK(crcCheck)->DenseRange(0, 2);
BENCHMARK(decode)->DenseRange(0, 2);
BENCHMARK(wholeReply)->DenseRange(0, 2);
BENCHMARK(formatFixed2);

BENCHMARK_MAIN();
