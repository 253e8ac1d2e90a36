// cStringBuilder: cost per character of long texts built one character at a
// time, and cost per string of many short texts with a builder each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text/string_builder.h"

namespace ohmlet::text {
namespace {

constexpr std::int64_t kShortStrings = 1'000'000;

char16_t CharacterAt(std::int64_t i) { return static_cast<char16_t>(u'a' + (i & 15)); }

// Time per character falls out of the per-iteration figure as an inverted rate.
benchmark::Counter PerItem(std::int64_t items) {
  return benchmark::Counter(
      static_cast<double>(items),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Appends state.range(0) characters one at a time, as one-character texts,
// the way a text is collected from its characters.
void BM_AppendOneByOne(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    cStringBuilder b;
    for (std::int64_t i = 0; i < n; ++i) {
      const char16_t c = CharacterAt(i);
      b.Append(std::u16string_view(&c, 1));
    }
    benchmark::DoNotOptimize(b);
    benchmark::ClobberMemory();
  }
  state.counters["per_char"] = PerItem(n);
}
BENCHMARK(BM_AppendOneByOne)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);

// The yardstick: the same characters appended to a std::u16string.
void BM_AppendOneByOneToU16string(benchmark::State& state) {
  const std::int64_t n = state.range(0);
  for (auto _ : state) {
    std::u16string text;
    for (std::int64_t i = 0; i < n; ++i) text += CharacterAt(i);
    benchmark::DoNotOptimize(text.data());
    benchmark::ClobberMemory();
  }
  state.counters["per_char"] = PerItem(n);
}
BENCHMARK(BM_AppendOneByOneToU16string)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Arg(10'000'000)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);

// A million strings of 5 to 20 characters, laid end to end, with their lengths.
struct ShortStrings {
  std::u16string characters;
  std::vector<std::int32_t> lengths;
};

const ShortStrings& Corpus() {
  static const ShortStrings corpus = [] {
    ShortStrings made;
    std::mt19937 random(20240601);
    std::uniform_int_distribution<std::int32_t> length(5, 20);
    std::uniform_int_distribution<int> letter(0, 25);
    for (std::int64_t i = 0; i < kShortStrings; ++i) {
      made.lengths.push_back(length(random));
      for (std::int32_t j = 0; j < made.lengths.back(); ++j) {
        made.characters += static_cast<char16_t>(u'a' + letter(random));
      }
    }
    return made;
  }();
  return corpus;
}

// One builder per string, filled a character at a time, then taken out with
// toString: a builder for each of many short texts.
void BM_ShortStringsByBuilder(benchmark::State& state) {
  const ShortStrings& corpus = Corpus();
  for (auto _ : state) {
    const char16_t* next = corpus.characters.data();
    for (std::int32_t length : corpus.lengths) {
      cStringBuilder b;
      for (std::int32_t j = 0; j < length; ++j) b.Append(std::u16string_view(next++, 1));
      std::u16string text = b.toString();
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["per_string"] = PerItem(kShortStrings);
}
BENCHMARK(BM_ShortStringsByBuilder)->Unit(benchmark::kMillisecond);

// The yardstick: the same strings appended a character at a time to a
// std::u16string.
void BM_ShortStringsByU16string(benchmark::State& state) {
  const ShortStrings& corpus = Corpus();
  for (auto _ : state) {
    const char16_t* next = corpus.characters.data();
    for (std::int32_t length : corpus.lengths) {
      std::u16string text;
      for (std::int32_t j = 0; j < length; ++j) text += *next++;
      benchmark::DoNotOptimize(text.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["per_string"] = PerItem(kShortStrings);
}
BENCHMARK(BM_ShortStringsByU16string)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ohmlet::text
