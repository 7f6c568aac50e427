// Edge feedback for libFuzzer from g++-built code.
//
// g++ has no -fsanitize=fuzzer, and clang 14 cannot compile this C++23 code base (its concepts
// lack conditionally trivial special members, which <expected> needs). So the code is compiled
// by g++ with -fsanitize-coverage=trace-pc,trace-cmp: the comparison hooks are libFuzzer's own,
// and the per-block trace_pc hook, which libFuzzer no longer accepts, is folded here into a
// table of 8-bit counters that libFuzzer reads like the ones clang's instrumentation emits.
// The build weakens libFuzzer's own trace_pc stub so that this definition wins.

#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);
extern "C" void __sanitizer_cov_pcs_init(const std::uintptr_t* begin, const std::uintptr_t* end);

namespace {

constexpr int kCounterBits = 18;
constexpr std::size_t kCounters = std::size_t{1} << kCounterBits;
std::uint8_t counters[kCounters];
// (pc, flags) pairs, one per counter: libFuzzer prints coverage from them.
std::uintptr_t pcs[2 * kCounters];

struct Registration {
  Registration() {
    for (std::size_t i = 0; i < kCounters; ++i) pcs[2 * i] = i + 1;
    __sanitizer_cov_8bit_counters_init(counters, counters + kCounters);
    __sanitizer_cov_pcs_init(pcs, pcs + 2 * kCounters);
  }
} registration;

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined, no_sanitize_coverage)) void
__sanitizer_cov_trace_pc() {
  // Each call site is one basic block; its return address names it.
  auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  auto& counter = counters[(pc * 0x9E3779B97F4A7C15ull) >> (64 - kCounterBits)];
  counter = static_cast<std::uint8_t>(counter + 1);
}

// g++ also reports floating-point comparisons, which libFuzzer has no use for.
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_cmpd(double, double) {}
