// The scanners of a string's or a key's run, included by json/reader.cpp
// only: the readers' loops call them on every run, so they are compiled in
// the reader's one translation unit, where they are inlined.
#ifndef OHMLET_JSON_READER_SCANNERS_INL_H_
#define OHMLET_JSON_READER_SCANNERS_INL_H_

#include <bit>
#include <cstddef>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/reader_internal.h"
#include "json/tolerances.h"

namespace ohmlet::json {
namespace {

using Ways = JsonReader::Ways;

// A problem line whose excerpt is the whole rest of the text.
constexpr std::size_t kWholeRest = static_cast<std::size_t>(-1);

// Filler characters all lie among the first 64 codes (the table's default
// row covers everything from U+0100 on).
constexpr bool NoFillerAbove63() {
  for (char32_t c = 64; c <= 0xFF; ++c) {
    if (detail::FillerClassOf(static_cast<char16_t>(c)) != detail::FillerClass::kOther)
      return false;
  }
  return true;
}
static_assert(NoFillerAbove63());

// Scanners of a string's or a key's run: each passes over the units from
// `next` on, eight at a time on the fast ways where the processor has SSE2,
// one by one by the plain rules.

#if defined(__SSE2__)
// Which of eight units are `a` or `b`: two bits for each unit, from the first.
unsigned EitherMask(__m128i units, __m128i as, __m128i bs) {
  return static_cast<unsigned>(
      _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(units, as), _mm_cmpeq_epi16(units, bs))));
}
#endif

// The first `a` or `b` from `next` on, or the end of the text.
template <Ways kWays>
const char16_t* SkipToEither(const char16_t* next, const char16_t* end, char16_t a, char16_t b) {
#if defined(__SSE2__)
  if constexpr (kWays == Ways::kFast) {
    const __m128i as = _mm_set1_epi16(static_cast<short>(a));
    const __m128i bs = _mm_set1_epi16(static_cast<short>(b));
    for (; end - next >= 8; next += 8) {
      const unsigned mask =
          EitherMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(next)), as, bs);
      if (mask != 0) return next + std::countr_zero(mask) / 2;
    }
  }
#endif
  while (next != end && *next != a && *next != b) ++next;
  return next;
}

// Copies the units from `next` on to the end of `units`, up to the first `a`
// or `b` or the end of the text, and gives the place where it stopped. Eight
// units at a time where the processor has SSE2: each eight are stored before
// they are looked at, and the list counts only those before the stop.
template <Ways kWays>
const char16_t* CopyToEither(const char16_t* next, const char16_t* end, char16_t a, char16_t b,
                             detail::WorkList<char16_t>& units) {
#if defined(__SSE2__)
  if constexpr (kWays == Ways::kFast) {
    const __m128i as = _mm_set1_epi16(static_cast<short>(a));
    const __m128i bs = _mm_set1_epi16(static_cast<short>(b));
    for (; end - next >= 8; next += 8) {
      const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(units.Room(8)), eight);
      const unsigned mask = EitherMask(eight, as, bs);
      if (mask != 0) {
        const int before_stop = std::countr_zero(mask) / 2;
        units.Resize(units.size() + static_cast<std::size_t>(before_stop));
        return next + before_stop;
      }
      units.Resize(units.size() + 8);
    }
  }
#endif
  for (; next != end && *next != a && *next != b; ++next) units.Append() = *next;
  return next;
}

// The units at which SkipKeyRun's vector compare stops: three characters,
// every unit up to the blank, and every unit from U+8000 on, which the
// signed comparison takes for small.
constexpr char16_t kKeyRunStops[] = {u'"', u'\'', u':'};
constexpr char16_t kKeyRunStopsUpTo = u' ';

constexpr bool SkipKeyRunStopsAt(char16_t c) {
  for (const char16_t stop : kKeyRunStops) {
    if (c == stop) return true;
  }
  return c <= kKeyRunStopsUpTo || c >= 0x8000;
}

// The compare may stop early, where IsKeyRunCharacter decides, but must
// never pass a unit that ends a key's run; all such units lie among the
// first 64 codes.
constexpr bool SkipKeyRunStopsAtEveryKeyStop() {
  for (char16_t c = 0; c < 64; ++c) {
    if (!detail::IsKeyRunCharacter(c) && !SkipKeyRunStopsAt(c)) return false;
  }
  return true;
}
static_assert(SkipKeyRunStopsAtEveryKeyStop());

// A skipper for RunEnd over a run of key characters, for the fast ways: stops
// at the first unit of the set above, or where fewer than eight are left.
const char16_t* SkipKeyRun(const char16_t* next, const char16_t* end) {
#if defined(__SSE2__)
  const __m128i double_quotes = _mm_set1_epi16(static_cast<short>(kKeyRunStops[0]));
  const __m128i single_quotes = _mm_set1_epi16(static_cast<short>(kKeyRunStops[1]));
  const __m128i colons = _mm_set1_epi16(static_cast<short>(kKeyRunStops[2]));
  const __m128i above_blank = _mm_set1_epi16(static_cast<short>(kKeyRunStopsUpTo + 1));
  for (; end - next >= 8; next += 8) {
    const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(next));
    const __m128i quotes =
        _mm_or_si128(_mm_cmpeq_epi16(units, double_quotes), _mm_cmpeq_epi16(units, single_quotes));
    const __m128i others =
        _mm_or_si128(_mm_cmpeq_epi16(units, colons), _mm_cmplt_epi16(units, above_blank));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(quotes, others)));
    if (mask != 0) return next + std::countr_zero(mask) / 2;
  }
#else
  static_cast<void>(end);
#endif
  return next;
}

}  // namespace
}  // namespace ohmlet::json

#endif  // OHMLET_JSON_READER_SCANNERS_INL_H_
