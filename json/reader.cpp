// The readers: filler and keys, the scalars, and the containers with their
// failure handling. One pass over the text; every loop consumes a character
// per pass, so the cost is linear in the length of the text.
#include "json/reader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <string>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "json/number.h"
#include "json/reader_internal.h"
#include "json/tolerances.h"

namespace ohmlet::json {
namespace {

using Ways = JsonReader::Ways;

// The characters a failure line of an array shows.
constexpr std::size_t kArrayContextLength = 20;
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

JsonDocument ReadDocument(std::u16string_view text) { return JsonReader(text).ReadDocument(); }

JsonReader::JsonReader(std::u16string_view text, Ways ways)
    : text_(text.substr(0, static_cast<std::size_t>(kMaxTextLength))),
      length_(static_cast<std::int32_t>(text_.size())),
      ways_(ways) {
  // Values view the text: like the arena's blocks, it must lie where they
  // can point.
  if (reinterpret_cast<std::uintptr_t>(text_.data() + text_.size()) > kAddressBound) {
    throw std::bad_alloc();
  }
  errors_.Reset(text_);
}

JsonReader::~JsonReader() = default;

JsonDocument JsonReader::ReadDocument() {
  errors_.Reset(text_);
  pending_.reset();
  cursor_ = 1;
  JsonDocument document;
  document.root_ = ways_ == Ways::kFast ? ReadRoot<Ways::kFast>() : ReadRoot<Ways::kPlainOnly>();
  document.arena_ = std::move(arena_);
  document.errors_ = std::move(errors_);
  return document;
}

template <Ways kWays>
JsonValue JsonReader::ReadRoot() {
  SkipFillerBy<kWays>();
  if (CurrentIs(u'{')) return ReadObjectBy<kWays>();
  if (CurrentIs(u'[')) return ReadArrayBy<kWays>();
  errors_.SetInvalidJson();
  return JsonValue();
}

// The public readers: each takes the reader's ways once.

void JsonReader::SkipFiller() {
  ways_ == Ways::kFast ? SkipFillerBy<Ways::kFast>() : SkipFillerBy<Ways::kPlainOnly>();
}

std::u16string_view JsonReader::ReadKey() {
  return (ways_ == Ways::kFast ? ScanKeyBy<Ways::kFast>() : ScanKeyBy<Ways::kPlainOnly>()).text;
}

std::u16string JsonReader::ReadString() {
  return std::u16string(
      (ways_ == Ways::kFast ? ScanStringBy<Ways::kFast>() : ScanStringBy<Ways::kPlainOnly>()).text);
}

JsonValue JsonReader::ReadNumber() {
  return ways_ == Ways::kFast ? ReadNumberBy<Ways::kFast>() : ReadNumberBy<Ways::kPlainOnly>();
}

bool JsonReader::ReadBoolean() {
  return ways_ == Ways::kFast ? ReadBooleanBy<Ways::kFast>() : ReadBooleanBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadNull() {
  return ways_ == Ways::kFast ? ReadNullBy<Ways::kFast>() : ReadNullBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadValue() {
  return ways_ == Ways::kFast ? ReadValueBy<Ways::kFast>() : ReadValueBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadObject() {
  return ways_ == Ways::kFast ? ReadObjectBy<Ways::kFast>() : ReadObjectBy<Ways::kPlainOnly>();
}

JsonValue JsonReader::ReadArray() {
  return ways_ == Ways::kFast ? ReadArrayBy<Ways::kFast>() : ReadArrayBy<Ways::kPlainOnly>();
}

// ---------------------------------------------------------------------------
// Filler and keys

template <Ways kWays>
void JsonReader::SkipFillerBy() {
  // The plain rules take every character through the table.
  if constexpr (kWays == Ways::kFast) {
    // Most calls stand on a token already, and most others on one blank
    // before a token.
    if (AtEnd() || !detail::IsFillerOrMark(Current())) return;
    if (Current() == u' ' && cursor_ < length_ && !detail::IsFillerOrMark(text_[cursor_])) {
      ++cursor_;
      return;
    }
  }
  SkipFillerFrom<kWays>();
}

template <Ways kWays>
void JsonReader::SkipFillerFrom() {
  if constexpr (kWays == Ways::kFast) {
    // Until a mark comes, blanks and line ends change no flag: they pass
    // before the full table, which only comments need.
    cursor_ = RunEnd(cursor_, [](char16_t c) {
      const detail::FillerClass filler = detail::FillerClassOf(c);
      return filler == detail::FillerClass::kBlank || filler == detail::FillerClass::kLineEnd;
    });
    if (AtEnd() || detail::FillerClassOf(Current()) == detail::FillerClass::kOther) return;
  }
  detail::CommentMarks marks;
  for (; !AtEnd(); ++cursor_) {
    switch (detail::FillerClassOf(Current())) {
      case detail::FillerClass::kLineEnd:
        marks.OnLineEnd();
        break;
      case detail::FillerClass::kBlank:
        break;
      case detail::FillerClass::kSlash:
        marks.OnSlash();
        break;
      case detail::FillerClass::kStar:
        marks.OnStar();
        break;
      case detail::FillerClass::kOther:
        if (!marks.in_comment) return;
        break;
    }
  }
}

template <Ways kWays>
JsonReader::ReadText JsonReader::ScanKeyBy() {
  SkipFillerBy<kWays>();
  // The usual key, on the fast ways: in double quotes, of ordinary
  // characters only, followed by filler and the colon, found where it
  // stands. Anything else takes the whole way below, from the same place.
  if (kWays == Ways::kFast && CurrentIs(u'"')) {
    const std::int32_t quote = cursor_;
    const char16_t* const text = text_.data();
    const char16_t* const first = text + quote;  // behind the quote
    const char16_t* const end = text + length_;
    const char16_t* next = SkipKeyRun(first, end);
    while (next != end && detail::IsKeyRunCharacter(*next)) ++next;
    if (next != end && *next == u'"') {
      cursor_ = static_cast<std::int32_t>(next - text) + 2;
      SkipFillerBy<kWays>();
      if (CurrentIs(u':')) {
        ++cursor_;
        return {{first, static_cast<std::size_t>(next - first)}, true};
      }
      cursor_ = quote;
    }
  }
  return ScanKeyTheWholeWay<kWays>();
}

template <Ways kWays>
JsonReader::ReadText JsonReader::ScanKeyTheWholeWay() {
  // The key stays a view of the text while it is one run of it, as nearly
  // every key is; a second, separate piece copies it into key_.
  std::u16string_view run;
  bool copied = false;
  const auto append = [&](std::u16string_view piece) {
    if (!copied && (run.empty() || run.data() + run.size() == piece.data())) {
      run = {run.empty() ? piece.data() : run.data(), run.size() + piece.size()};
      return;
    }
    if (!copied) key_.assign(run);
    copied = true;
    key_.append(piece);
  };
  const auto key = [&]() -> ReadText {
    return {copied ? std::u16string_view(key_) : run, !copied};
  };

  bool in_double = false;
  bool in_single = false;
  while (!AtEnd()) {
    const char16_t c = Current();
    if (detail::IsKeyQuote(c)) {
      ++cursor_;
      bool& quoting = c == u'"' ? in_double : in_single;
      quoting = !quoting;
      if (!quoting) {
        // A quote has closed: only filler may stand before the colon.
        SkipFillerBy<kWays>();
        if (!CurrentIs(u':')) {
          errors_.AddWithKey({ProblemKind::kInvalidKey, cursor_}, key().text);
          return key();
        }
      }
    } else if (c == u':') {
      ++cursor_;
      if (!in_double && !in_single) return key();
      append(text_.substr(cursor_ - 2, 1));
    } else if (detail::IsDroppedFromKey(c)) {
      ++cursor_;
    } else {
      // A run of ordinary characters goes into the key in one piece; by the
      // plain rules, one character at a time.
      const std::int32_t start = cursor_;
      if constexpr (kWays == Ways::kFast) {
        cursor_ = RunEnd(start + 1, detail::IsKeyRunCharacter, SkipKeyRun);
      } else {
        ++cursor_;
      }
      append(text_.substr(start - 1, cursor_ - start));
    }
  }
  return key();
}

// ---------------------------------------------------------------------------
// Scalars

template <Ways kWays>
JsonReader::ReadText JsonReader::ScanStringBy() {
  SkipFillerBy<kWays>();
  // ReadValue calls this only on a quote of either kind; that quote closes.
  if (AtEnd()) {
    ++cursor_;
    return {{}, true};
  }
  const char16_t closing = Current();
  // The usual string has no escape: it is the run of the text up to its
  // closing quote, or up to the end of the text, which simply ends it.
  const char16_t* const text = text_.data();
  const char16_t* const first = text + cursor_;  // behind the quote
  const char16_t* const end = text + length_;
  const char16_t* const next = SkipToEither<kWays>(first, end, u'\\', closing);
  cursor_ = static_cast<std::int32_t>(next - text) + 1;
  const std::u16string_view first_run(first, static_cast<std::size_t>(next - first));
  if (next == end) return {first_run, true};
  if (*next == closing) {
    ++cursor_;
    return {first_run, true};
  }
  return CollectString<kWays>(first_run, closing);
}

template <Ways kWays>
JsonReader::ReadText JsonReader::CollectString(std::u16string_view first_run, char16_t closing) {
  // A piece that would take the string past kMaxCollectedLength is left out,
  // and the string ends there, with the cursor behind that piece.
  detail::WorkList<char16_t>& units = collected_;
  units.Clear();
  const auto append = [&](const char16_t* piece, std::size_t length) {
    if (length > kMaxCollectedLength - units.size()) return false;
    units.Append(piece, length);
    return true;
  };
  const auto collected = [&](bool overflow) -> ReadText {
    return {{units.data(), units.size()}, false, overflow};
  };
  if (!append(first_run.data(), first_run.size())) return collected(true);
  const char16_t* const text = text_.data();
  const char16_t* const end = text + length_;
  while (!AtEnd()) {
    const char16_t c = Current();
    if (c == closing) {
      ++cursor_;
      break;
    }
    if (c == u'\\') {
      ++cursor_;
      if (AtEnd()) break;  // a backslash at the end: nothing to append
      const int meaning = detail::EscapeMeaning(Current());
      // An unknown escape keeps its letter, which the next pass takes as an
      // ordinary character.
      if (meaning == detail::kKeepUnknownEscape) continue;
      ++cursor_;
      char16_t unit = static_cast<char16_t>(meaning);
      if (meaning == detail::kUnicodeEscape) {
        unit =
            detail::UnicodeEscapeUnit(AtEnd() ? std::u16string_view() : text_.substr(cursor_ - 1));
        cursor_ += detail::kUnicodeEscapeLength;
      }
      if (!append(&unit, 1)) return collected(true);
      continue;
    }
    // A run of plain characters, control characters and the other quote
    // included, is appended at once: copied as it is found.
    const std::size_t before = units.size();
    const char16_t* const next =
        CopyToEither<kWays>(text + (cursor_ - 1), end, u'\\', closing, units);
    cursor_ = static_cast<std::int32_t>(next - text) + 1;
    if (units.size() - before > kMaxCollectedLength - before) {
      units.Resize(before);
      return collected(true);
    }
  }
  return collected(false);
}

template <Ways kWays>
JsonValue JsonReader::ReadNumberBy() {
  SkipFillerBy<kWays>();
  if (AtEnd()) return JsonValue();  // nothing left to read
  return ReadNumberRunAtCursor<kWays>();
}

template <Ways kWays>
JsonValue JsonReader::ReadNumberRunAtCursor() {
  // The usual shape in the one pass that finds its end on the fast ways,
  // every run by the full rules on the plain ones.
  const NumberRead number =
      kWays == Ways::kFast
          ? ReadNumberRun(text_.data() + (cursor_ - 1), text_.data() + text_.size())
          : detail::ReadNumberRunByTheFullRules(
                text_.substr(static_cast<std::size_t>(cursor_) - 1));
  cursor_ += static_cast<std::int32_t>(number.length());
  if (number.failure()) pending_ = number.failure();
  return number.value();
}

template <Ways kWays>
bool JsonReader::ReadBooleanBy() {
  SkipFillerBy<kWays>();
  if (AtWord<kWays>(u"true")) {
    cursor_ += 4;
    return true;
  }
  if (AtWord<kWays>(u"false")) {
    cursor_ += 5;
    return false;
  }
  // A missing literal is logged, and reading goes on with false.
  LogAtCursor(ProblemKind::kInvalidBoolean, kWholeRest);
  return false;
}

template <Ways kWays>
JsonValue JsonReader::ReadNullBy() {
  SkipFillerBy<kWays>();
  if (AtWord<kWays>(u"null")) {
    cursor_ += 4;
    return JsonValue::Null();
  }
  // A missing literal is logged, and reading goes on with Empty.
  LogAtCursor(ProblemKind::kInvalidNull, kWholeRest);
  return JsonValue();
}

JsonValue JsonReader::StoreString(ReadText read) {
  const std::size_t length = read.text.size();
  const char16_t* const chars =
      read.in_document ? read.text.data() : arena_.Copy(read.text.data(), length);
  if (length <= JsonValue::kShortStringLength) {
    return JsonValue::String(std::u16string_view(chars, length));
  }
  return JsonValue::String(*arena_.New<JsonLongString>(JsonLongString{chars, length}));
}

// ---------------------------------------------------------------------------
// Values and containers

template <Ways kWays>
JsonValue JsonReader::ReadValueBy() {
  pending_.reset();
  SkipFillerBy<kWays>();
  if (AtEnd()) return JsonValue();  // as ReadNumber reads the end
  const char16_t c = Current();
  // Numbers are the most common values, and every character that begins no
  // other kind of value begins a number run, failed or not: the fast ways
  // take them first, the plain rules last.
  if (kWays == Ways::kFast && (detail::IsDigit(c) || c == u'-')) {
    return ReadNumberRunAtCursor<kWays>();
  }
  if (c == u'{' || c == u'[') {
    if (depth_ >= kMaxDepth) {
      pending_ = Failure::kNestingTooDeep;
      return JsonValue();
    }
    return c == u'{' ? ReadObjectBy<kWays>() : ReadArrayBy<kWays>();
  }
  if (detail::IsStringQuote(c)) {
    const ReadText read = ScanStringBy<kWays>();
    if (read.overflow) {
      pending_ = Failure::kOverflow;
      return JsonValue();
    }
    return StoreString(read);
  }
  if (c == u't' || c == u'f') return JsonValue::Boolean(ReadBooleanBy<kWays>());
  if (c == u'n') return ReadNullBy<kWays>();
  return ReadNumberRunAtCursor<kWays>();
}

template <Ways kWays>
void JsonReader::SkipOptionalComma() {
  // Tolerated: the comma between two members or elements may be left out,
  // and one directly after the opening bracket is skipped.
  if (!AtEnd() && detail::IsOptionalComma(Current())) {
    ++cursor_;
    SkipFillerBy<kWays>();
  }
}

void JsonReader::LogAtCursor(ProblemKind kind, std::size_t limit, Failure failure) {
  const std::size_t begin =
      std::min<std::size_t>(static_cast<std::size_t>(cursor_) - 1, text_.size());
  errors_.Add({kind, cursor_, failure}, begin, std::min(limit, text_.size() - begin));
}

void JsonReader::AddLevel() {
  while (levels_.size() <= static_cast<std::size_t>(depth_)) {
    levels_.push_back(std::make_unique<OpenLevel>());
  }
}

template <Ways kWays>
JsonValue JsonReader::ReadObjectBy() {
  SkipFillerBy<kWays>();
  if (!CurrentIs(u'{')) {
    LogAtCursor(ProblemKind::kInvalidObject, kWholeRest);
    return FinishObject(nullptr);
  }
  ++cursor_;
  OpenLevel& level = OpenContainer();
  for (;;) {
    SkipFillerBy<kWays>();
    if (CurrentIs(u'}')) {
      ++cursor_;
      break;
    }
    SkipOptionalComma<kWays>();
    // A key that is not a view of the text goes to the tree's memory at
    // once: reading the value may read further keys.
    const ReadText read_key = ScanKeyBy<kWays>();
    const std::u16string_view key =
        read_key.in_document
            ? read_key.text
            : std::u16string_view(arena_.Copy(read_key.text.data(), read_key.text.size()),
                                  read_key.text.size());
    const std::uint32_t hash = detail::HashKey(key);
    const JsonValue value = ReadValueBy<kWays>();
    if (HasValue(value) && !AddMember<kWays>(level, value, key, hash)) {
      pending_ = Failure::kDuplicateKey;
    }
    // A failure of the value, or one left pending by the container just
    // read, ends this object too.
    if (pending_) {
      errors_.AddWithKey({ProblemKind::kObjectFailure, cursor_, *pending_}, key);
      break;
    }
  }
  --depth_;
  if constexpr (kWays == Ways::kPlainOnly) EnterEveryMember(level);
  return FinishObject(&level);
}

template <Ways kWays>
JsonValue JsonReader::ReadArrayBy() {
  SkipFillerBy<kWays>();
  if (!CurrentIs(u'[')) {
    LogAtCursor(ProblemKind::kInvalidArray, kArrayContextLength);
    return FinishArray(nullptr);
  }
  ++cursor_;
  OpenLevel& level = OpenContainer();
  detail::WorkList<JsonValue>& elements = level.elements;
  for (;;) {
    SkipFillerBy<kWays>();
    if (CurrentIs(u']')) {
      ++cursor_;
      break;
    }
    SkipOptionalComma<kWays>();
    if (AtEnd()) {
      // The text ended where an element would begin.
      pending_ = Failure::kUnexpectedEnd;
    } else {
      const std::int32_t start = cursor_;
      const JsonValue value = ReadValueBy<kWays>();
      if (HasValue(value)) elements.Append() = value;
      // A bad literal was logged and left the cursor on it: reading it
      // again would give the same element for ever.
      if (!pending_ && cursor_ == start) pending_ = Failure::kInvalidValue;
      if (kWays == Ways::kFast && !pending_ &&
          (value.kind() == Kind::kInteger || value.kind() == Kind::kDouble)) {
        ReadFurtherNumbers(elements);
      }
    }
    if (pending_) {
      LogAtCursor(ProblemKind::kArrayFailure, kArrayContextLength, *pending_);
      break;
    }
  }
  --depth_;
  return FinishArray(&level);
}

void JsonReader::ReadFurtherNumbers(detail::WorkList<JsonValue>& elements) {
  // Each step is what the element loop does on these characters: the comma
  // is no filler and no closing bracket, and goes; a blank before a digit or
  // a minus goes as the one blank before a token; the number run is read as
  // ReadValue reads it, and without a failure it is an element.
  const char16_t* const text = text_.data();
  const char16_t* const end = text + length_;
  const char16_t* at = text + (cursor_ - 1);
  while (end - at >= 2 && *at == u',') {
    const char16_t* first = at + 1;
    if (*first == u' ') ++first;
    if (first == end || !(detail::IsDigit(*first) || *first == u'-')) break;
    const NumberRead number = ReadNumberRun(first, end);
    if (number.failure()) break;
    elements.Append() = number.value();
    at = first + number.length();
  }
  cursor_ = static_cast<std::int32_t>(at - text) + 1;
}

template <Ways kWays>
bool JsonReader::AddMember(OpenLevel& level, JsonValue value, std::u16string_view key,
                           std::uint32_t hash) {
  detail::WorkList<JsonMember>& members = level.members;
  const std::size_t count = members.size();
  const auto same_key = [&](const JsonMember& other) {
    return other.hash_ == hash && other.key() == key;
  };
  // The member is made where it is stored, from the parts as they come: a
  // copy of a whole member just put together would stall on its last stores.
  const auto push_member = [&] {
    JsonMember& member = members.Append();
    member.key_ = key.data();
    member.key_length_ = static_cast<std::uint32_t>(key.size());
    member.hash_ = hash;
    member.value_ = value;
  };
  if constexpr (kWays == Ways::kPlainOnly) {
    // The rule itself: the key against every member's, unit by unit.
    for (std::size_t i = 0; i < count; ++i) {
      if (members[i].key() == key) return false;
    }
    push_member();
    return true;
  }
  detail::WorkList<std::uint32_t>& index = level.index;
  if (count < detail::kIndexedCount) {
    for (std::size_t i = 0; i < count; ++i) {
      if (same_key(members[i])) return false;
    }
    push_member();
    if (count + 1 == detail::kIndexedCount) {
      // The object has grown large: from now on keys are found by hash.
      RebuildIndex(level, 4 * detail::kIndexedCount);
    }
    return true;
  }
  const std::uint32_t mask = static_cast<std::uint32_t>(index.size() - 1);
  std::uint32_t slot = hash & mask;
  for (; index[slot] != 0; slot = (slot + 1) & mask) {
    if (same_key(members[index[slot] - 1])) return false;
  }
  push_member();
  index[slot] = static_cast<std::uint32_t>(count + 1);
  // Keep the index at most half full.
  if (2 * (count + 1) > index.size()) RebuildIndex(level, 2 * index.size());
  return true;
}

void JsonReader::RebuildIndex(OpenLevel& level, std::size_t size) {
  detail::WorkList<std::uint32_t>& index = level.index;
  index.Assign(size, 0);
  const std::uint32_t mask = static_cast<std::uint32_t>(size - 1);
  for (std::size_t i = 0; i < level.members.size(); ++i) {
    std::uint32_t slot = level.members[i].hash_ & mask;
    while (index[slot] != 0) slot = (slot + 1) & mask;
    index[slot] = static_cast<std::uint32_t>(i + 1);
  }
}

void JsonReader::EnterEveryMember(OpenLevel& level) {
  const std::size_t count = level.members.size();
  if (count < detail::kIndexedCount) return;
  RebuildIndex(level, std::bit_ceil(std::max<std::size_t>(4 * detail::kIndexedCount, 2 * count)));
}

JsonValue JsonReader::FinishObject(OpenLevel* level) {
  if (level == nullptr) return JsonValue::Object(*arena_.New<JsonObject>());
  const std::size_t count = level->members.size();
  const bool indexed = count >= detail::kIndexedCount;
  // The index built while reading is the object's lookup index; its address
  // goes behind the members.
  const std::uint32_t* index = nullptr;
  std::uint32_t index_mask = 0;
  if (indexed) {
    index_mask = static_cast<std::uint32_t>(level->index.size() - 1);
    index = level->index.MoveTo(arena_);
  }
  std::byte* const record = level->members.MoveToRecord(arena_, indexed ? sizeof index : 0);
  JsonObject* const object = new (record) JsonObject();
  object->count_ = static_cast<std::uint32_t>(count);
  object->index_mask_ = index_mask;
  if (indexed)
    std::memcpy(record + sizeof(JsonObject) + count * sizeof(JsonMember), &index, sizeof index);
  return JsonValue::Object(*object);
}

JsonValue JsonReader::FinishArray(OpenLevel* level) {
  if (level == nullptr) return JsonValue::Array(*arena_.New<JsonArray>());
  const std::size_t count = level->elements.size();
  JsonArray* const array = new (level->elements.MoveToRecord(arena_)) JsonArray();
  array->count_ = static_cast<std::uint32_t>(count);
  return JsonValue::Array(*array);
}

}  // namespace ohmlet::json
