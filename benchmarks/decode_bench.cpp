// The frame decoder on one long run of frames, as `ventrix-cli decode` meets a trace or
// capture line of many megabytes: the time per byte must not grow with the run's length
// (Complexity reports the fit).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "decoder/frame_decoder.h"

namespace {

// A counters request: a whole frame (each one after the first also ends the wait for the reply
// to the one before, a no-reply note).
constexpr std::uint8_t kRequest[] = {0x96, 0x34, 0x55, 0x22, 0x01, 0xFF,
                                     0x36, 0x00, 0x00, 0x00, 0x83};

void BM_DecodeOneLongRun(benchmark::State& state) {
    const auto frames = static_cast<std::size_t>(state.range(0));
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frames * sizeof kRequest);
    for (std::size_t i = 0; i < frames; ++i) {
        bytes.insert(bytes.end(), std::begin(kRequest), std::end(kRequest));
    }
    std::size_t found = 0;
    while (state.KeepRunning()) {
        decoder::FrameDecoder frames_of;
        const auto out = frames_of.feed(decoder::FrameDirection::Request, bytes);
        found = static_cast<std::size_t>(std::count_if(out.begin(), out.end(), [](const auto& f) {
            return f.kind == decoder::DecodedKind::Frame;
        }));
        benchmark::DoNotOptimize(found);
    }
    if (found != frames) {
        state.SkipWithError(("the decoder found " + std::to_string(found) + " frames").c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetComplexityN(state.range(0));
}
// 8K to 512K frames: 88 KiB to 5.5 MiB of bytes (a 16 MiB line of hex text holds about 5.6).
BENCHMARK(BM_DecodeOneLongRun)
    ->RangeMultiplier(4)
    ->Range(8 << 10, 512 << 10)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

BENCHMARK_MAIN();
