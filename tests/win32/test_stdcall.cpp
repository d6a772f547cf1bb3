// The DLL's exports are __stdcall: the callee removes its arguments, so a call
// that pushes them and calls through the export's address returns with the
// stack pointer back where it was before the pushes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tessivox.h"
#include "win32/dll_api.h"

namespace {

struct RawCall {
    void* fn;
    uint32_t args[3];
};

// Pushes `count` arguments (last first), calls, and returns ESP after the call
// minus ESP before the pushes.
int32_t StackDelta(const RawCall& call, int count) {
    int32_t delta;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "cmpl $3, %2\n\t"
        "jne 1f\n\t"
        "pushl 12(%1)\n\t"
        "pushl 8(%1)\n\t"
        "1:\n\t"
        "pushl 4(%1)\n\t"
        "call *(%1)\n\t"
        "movl %%esp, %0\n\t"
        "subl %%esi, %0\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(delta)
        : "D"(&call), "b"(count)
        : "esi", "ecx", "edx", "memory", "cc");
    return delta;
}

uint32_t Arg(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(Stdcall, EveryExportCleansItsOwnArguments) {
    std::vector<uint8_t> frame(144000, 0);  // no AAUX packs: the pack-driven calls fail early
    std::vector<int16_t> pcm(4000);
    DV_AudioParam a{}, b{};
    a.qu = 5;                                              // DV_AudioEnc refuses with 7
    const DVAudioFormat refused{0, 0, 0, 2, 1, 9, 0};      // DVEncodeAudio 7
    const DVAudioFormat badChannel{0, 0, 0, 1, 1, 9, 0};   // DVDecodeAudio 6
    EXPECT_EQ(StackDelta({ResolveExport("_DV_AudioInit@4"), {7}}, 1), 0);
    EXPECT_EQ(StackDelta({ResolveExport("_DV_AudioInfo@12"), {Arg(frame.data()), Arg(&a), Arg(&b)}}, 3), 0);
    EXPECT_EQ(StackDelta({ResolveExport("_DV_AudioDec@12"), {Arg(frame.data()), Arg(pcm.data()), Arg(&b)}}, 3), 0);
    EXPECT_EQ(StackDelta({ResolveExport("_DV_AudioEnc@12"), {Arg(frame.data()), Arg(pcm.data()), Arg(&a)}}, 3), 0);
    EXPECT_EQ(StackDelta({ResolveExport("_DVDecodeAudio@12"), {Arg(frame.data()), Arg(pcm.data()), Arg(&badChannel)}}, 3), 0);
    EXPECT_EQ(StackDelta({ResolveExport("_DVEncodeAudio@12"), {Arg(frame.data()), Arg(pcm.data()), Arg(&refused)}}, 3), 0);
}

TEST(Stdcall, CallsThroughStdcallPointersReturnTheirResults) {
    using InitFn = int32_t(__stdcall*)(int32_t);
    const auto init = reinterpret_cast<InitFn>(ResolveExport("_DV_AudioInit@4"));
    EXPECT_EQ(init(123), 0);
}

}  // namespace
