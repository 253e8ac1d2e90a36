// The readers: filler and keys, the scalars, and the containers with their
// failure handling. One pass over the text; every loop consumes a character
// per pass, so the cost is linear in the length of the text.
#include "json/reader.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>

#include "json/tolerances.h"
#include "text/error.h"
#include "text/string_builder.h"

namespace ohmlet::JSON {
namespace {

// The characters a failure line of an array shows.
constexpr std::size_t kArrayContextLength = 20;
constexpr std::size_t kWholeRest = static_cast<std::size_t>(-1);

Failure FailureOf(const Error& error) {
  switch (error.number()) {
    case Error::kOverflow:
      return Failure::kOverflow;
    case kNestingTooDeepError:
      return Failure::kNestingTooDeep;
    default:
      // The number conversions raise only this and overflow; the string
      // builder only overflow.
      return Failure::kTypeMismatch;
  }
}

constexpr bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// What the characters of a number run are, so that one pass over the run
// tells an Integer text from a Double text.
enum NumberClass : unsigned char {
  kNotNumber = 0,
  kDigit = 1,
  kSign = 2,
  kDoubleMark = 4,  // ".", "e" or "E"
};

struct NumberClassTable {
  unsigned char of[128] = {};
  constexpr NumberClassTable() {
    for (char16_t c = 0; c < 128; ++c) {
      if (!detail::IsNumberCharacter(c)) continue;
      of[c] = IsDigit(c) ? kDigit : (c == u'+' || c == u'-') ? kSign : kDoubleMark;
    }
  }
};
constexpr NumberClassTable kNumberClasses;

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

unsigned NumberClassOf(char16_t c) { return c < 128 ? kNumberClasses.of[c] : 0u; }

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// An Integer text: an optional sign and one or more digits, within the
// 32-bit range.
JsonValue ConvertInteger(std::u16string_view run) {
  std::size_t i = 0;
  const bool negative = run[0] == u'-';
  if (run[0] == u'-' || run[0] == u'+') ++i;
  if (i == run.size()) throw Error::TypeMismatch();
  std::int64_t magnitude = 0;
  for (; i < run.size(); ++i) {
    if (!IsDigit(run[i])) throw Error::TypeMismatch();
    // Past 2^31 the value only matters as "too large"; leading zeros may
    // still follow any number of digits.
    if (magnitude <= (std::int64_t{1} << 31)) magnitude = magnitude * 10 + (run[i] - u'0');
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) throw Error::Overflow();
  return JsonValue::Integer(static_cast<std::int32_t>(value));
}

// A Double text: an optional sign, digits with at most one point and at least
// one digit, and an optional exponent of "e" or "E", a sign and digits. The
// point is always ".": a JSON number does not depend on the locale.
JsonValue ConvertDouble(std::u16string_view run) {
  std::size_t i = 0;
  const bool negative = run[0] == u'-';
  if (run[0] == u'-' || run[0] == u'+') ++i;
  const std::size_t unsigned_begin = i;
  // Where the first significant digit stands, to tell an overflow from an
  // underflow when the conversion finds the value out of range.
  bool point = false;
  std::int64_t integer_digits = 0;
  std::int64_t fraction_digits = 0;
  bool significant = false;
  bool significant_in_fraction = false;
  std::int64_t significant_position = 0;
  for (; i < run.size() && (IsDigit(run[i]) || run[i] == u'.'); ++i) {
    if (run[i] == u'.') {
      if (point) throw Error::TypeMismatch();
      point = true;
      continue;
    }
    const std::int64_t position = point ? ++fraction_digits : ++integer_digits;
    if (!significant && run[i] != u'0') {
      significant = true;
      significant_in_fraction = point;
      significant_position = position;
    }
  }
  if (integer_digits + fraction_digits == 0) throw Error::TypeMismatch();
  std::int64_t exponent = 0;
  if (i < run.size() && (run[i] == u'e' || run[i] == u'E')) {
    ++i;
    const bool negative_exponent = i < run.size() && run[i] == u'-';
    if (i < run.size() && (run[i] == u'-' || run[i] == u'+')) ++i;
    if (i == run.size()) throw Error::TypeMismatch();
    for (; i < run.size(); ++i) {
      if (!IsDigit(run[i])) throw Error::TypeMismatch();
      exponent = std::min<std::int64_t>(exponent * 10 + (run[i] - u'0'), 1'000'000'000);
    }
    if (negative_exponent) exponent = -exponent;
  }
  if (i != run.size()) throw Error::TypeMismatch();

  // from_chars takes no "+"; the rest of the run is ASCII by now.
  constexpr std::size_t kShortRun = 64;
  char short_buffer[kShortRun];
  std::string long_buffer;
  char* narrow = short_buffer;
  if (run.size() >= kShortRun) {
    long_buffer.resize(run.size());
    narrow = long_buffer.data();
  }
  std::size_t length = 0;
  if (negative) narrow[length++] = '-';
  for (std::size_t k = unsigned_begin; k < run.size(); ++k) {
    narrow[length++] = static_cast<char>(run[k]);
  }
  double value = 0;
  const std::from_chars_result result = std::from_chars(narrow, narrow + length, value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too small for a double gives the nearest double, zero; too large fails.
    const std::int64_t power =
        significant_in_fraction ? -significant_position : integer_digits - significant_position;
    if (power + exponent > 0) throw Error::Overflow();
    value = negative ? -0.0 : 0.0;
  } else if (result.ec != std::errc() || result.ptr != narrow + length) {
    throw Error::TypeMismatch();
  }
  return JsonValue::Double(value);
}

// The usual shape of a number, -?digits(.digits)?([eE][+-]?digits)? with an
// optional "+" in front, read in the same pass that finds the end of the
// run. Every other run is left to ConvertInteger and ConvertDouble, which
// also give the same results as this for the usual shape: it is only the
// faster way to them.
struct UsualNumber {
  enum Outcome { kNotUsual, kValue, kOverflow } outcome = kNotUsual;
  JsonValue value;
  std::size_t length = 0;  // the run's length, unless kNotUsual
};

UsualNumber ReadUsualNumber(std::u16string_view rest) {
  // Powers of ten that a double holds exactly: a mantissa below 2^53 times or
  // divided by one of them is the correctly rounded value in one operation.
  static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kMantissaLimit = std::uint64_t{1} << 53;
  UsualNumber result;
  const char16_t* p = rest.data();
  const char16_t* const end = p + rest.size();
  bool negative = false;
  if (p < end && (*p == u'-' || *p == u'+')) negative = *p++ == u'-';
  std::uint64_t mantissa = 0;
  bool exact = true;  // every digit went into the mantissa
  std::int64_t exponent = 0;
  const auto take_digits = [&](bool fraction) {
    const char16_t* const first = p;
    for (; p < end && IsDigit(*p); ++p) {
      if (mantissa < kMantissaLimit) {
        mantissa = mantissa * 10 + (*p - u'0');
        if (fraction) --exponent;
      } else {
        exact = false;
      }
    }
    return p - first;
  };
  std::ptrdiff_t digits = take_digits(false);
  bool is_double = false;
  if (p < end && *p == u'.') {
    ++p;
    is_double = true;
    digits += take_digits(true);
  }
  if (digits == 0) return result;
  if (p < end && (*p == u'e' || *p == u'E')) {
    ++p;
    is_double = true;
    bool negative_exponent = false;
    if (p < end && (*p == u'-' || *p == u'+')) negative_exponent = *p++ == u'-';
    std::int64_t written = 0;
    const char16_t* const first = p;
    for (; p < end && IsDigit(*p); ++p)
      written = std::min<std::int64_t>(written * 10 + (*p - u'0'), 1000);
    if (p == first) return result;
    exponent += negative_exponent ? -written : written;
  }
  if (p < end && NumberClassOf(*p) != kNotNumber) return result;  // the run goes on
  result.length = static_cast<std::size_t>(p - rest.data());
  if (!is_double) {
    if (!exact || mantissa > (negative ? 2147483648u : 2147483647u)) {
      result.outcome = UsualNumber::kOverflow;
    } else {
      result.outcome = UsualNumber::kValue;
      result.value = JsonValue::Integer(
          static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(mantissa) : mantissa));
    }
    return result;
  }
  if (!exact || mantissa > kMantissaLimit || exponent < -22 || exponent > 22) return result;
  double value = static_cast<double>(mantissa);
  value = exponent < 0 ? value / kExactPowers[-exponent] : value * kExactPowers[exponent];
  result.outcome = UsualNumber::kValue;
  result.value = JsonValue::Double(negative ? -value : value);
  return result;
}

}  // namespace

JsonDocument ReadDocument(std::u16string_view text) { return JsonReader(text).ReadDocument(); }

JsonReader::JsonReader(std::u16string_view text)
    : text_(text.substr(0, static_cast<std::size_t>(kMaxTextLength))),
      length_(static_cast<std::int32_t>(text_.size())) {
  errors_.Reset(text_);
}

JsonReader::~JsonReader() = default;

JsonDocument JsonReader::ReadDocument() {
  errors_.Reset(text_);
  pending_.reset();
  cursor_ = 1;
  SkipFiller();
  JsonDocument document;
  if (CurrentIs(u'{')) {
    document.root_ = ReadObject();
  } else if (CurrentIs(u'[')) {
    document.root_ = ReadArray();
  } else {
    errors_.SetInvalidJson();
  }
  document.arena_ = std::move(arena_);
  document.errors_ = std::move(errors_);
  return document;
}

// ---------------------------------------------------------------------------
// Filler and keys

void JsonReader::SkipFillerFrom() {
  // Until a mark comes, blanks and line ends change no flag: they pass
  // before the full table, which only comments need.
  cursor_ = RunEnd(cursor_, [](char16_t c) {
    const detail::FillerClass filler = detail::FillerClassOf(c);
    return filler == detail::FillerClass::kBlank || filler == detail::FillerClass::kLineEnd;
  });
  if (AtEnd() || detail::FillerClassOf(Current()) == detail::FillerClass::kOther) return;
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

std::u16string_view JsonReader::ReadKey() {
  SkipFiller();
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
  const auto key = [&] { return copied ? std::u16string_view(key_) : run; };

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
        SkipFiller();
        if (!CurrentIs(u':')) {
          errors_.AddWithKey({ProblemKind::kInvalidKey, cursor_}, key());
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
      // A run of ordinary characters goes into the key in one piece.
      const std::int32_t start = cursor_;
      cursor_ = RunEnd(start + 1, [](char16_t next) {
        return !detail::IsKeyQuote(next) && next != u':' && !detail::IsDroppedFromKey(next);
      });
      append(text_.substr(start - 1, cursor_ - start));
    }
  }
  return key();
}

// ---------------------------------------------------------------------------
// Scalars

std::u16string JsonReader::ReadString() {
  SkipFiller();
  // ReadValue calls this only on a quote of either kind; that quote closes.
  const int closing = AtEnd() ? -1 : Current();
  ++cursor_;
  if (!builder_) builder_ = std::make_unique<cStringBuilder>();
  cStringBuilder& builder = *builder_;
  while (!AtEnd()) {
    const char16_t c = Current();
    if (c == u'\\') {
      ++cursor_;
      AppendEscape(builder);
    } else if (c == closing) {
      ++cursor_;
      break;
    } else {
      // A run of plain characters, control characters and the other quote
      // included, is appended at once.
      const std::int32_t start = cursor_;
      cursor_ =
          RunEnd(start + 1, [closing](char16_t next) { return next != u'\\' && next != closing; });
      builder.Append(text_.substr(start - 1, cursor_ - start));
    }
  }
  // A string that the end of the text cuts off simply ends there.
  std::u16string result = builder.toString();
  builder.Remove(0, builder.Length());
  return result;
}

void JsonReader::AppendEscape(cStringBuilder& builder) {
  if (AtEnd()) return;  // a backslash at the end: nothing to append
  const int meaning = detail::EscapeMeaning(Current());
  if (meaning == detail::kKeepUnknownEscape) {
    // The cursor stays on the letter, so the next pass appends it as an
    // ordinary character.
    return;
  }
  ++cursor_;
  char16_t unit = static_cast<char16_t>(meaning);
  if (meaning == detail::kUnicodeEscape) {
    // Up to four hexadecimal digits of either case, counted from the first
    // until one is not a digit (no digits: 0); the four characters are
    // passed over whatever they are.
    unsigned code = 0;
    for (std::int32_t k = 0; k < 4 && cursor_ + k <= length_; ++k) {
      const int digit = HexDigitValue(text_[cursor_ - 1 + k]);
      if (digit < 0) break;
      code = code * 16 + static_cast<unsigned>(digit);
    }
    unit = static_cast<char16_t>(code);
    cursor_ += 4;
  }
  builder.Append(std::u16string_view(&unit, 1));
}

JsonValue JsonReader::ReadNumber() {
  SkipFiller();
  const std::int32_t start = cursor_;
  if (!AtEnd()) {
    const UsualNumber usual = ReadUsualNumber(text_.substr(start - 1));
    if (usual.outcome != UsualNumber::kNotUsual) {
      cursor_ += static_cast<std::int32_t>(usual.length);
      if (usual.outcome == UsualNumber::kOverflow) throw Error::Overflow();
      return usual.value;
    }
  }
  unsigned classes = kNotNumber;
  for (; !AtEnd(); ++cursor_) {
    const unsigned number_class = NumberClassOf(Current());
    if (number_class == kNotNumber) break;
    classes |= number_class;
  }
  if (cursor_ == start) {
    if (AtEnd()) return JsonValue();  // nothing left to read
    throw Error::TypeMismatch();      // not a number character at all
  }
  const std::u16string_view run = text_.substr(start - 1, cursor_ - start);
  return (classes & kDoubleMark) ? ConvertDouble(run) : ConvertInteger(run);
}

bool JsonReader::AtWord(std::u16string_view word) const {
  return !AtEnd() && text_.substr(cursor_ - 1, word.size()) == word;
}

bool JsonReader::ReadBoolean() {
  SkipFiller();
  if (AtWord(u"true")) {
    cursor_ += 4;
    return true;
  }
  if (AtWord(u"false")) {
    cursor_ += 5;
    return false;
  }
  // A missing literal is logged, and reading goes on with false.
  LogAtCursor(ProblemKind::kInvalidBoolean, kWholeRest);
  return false;
}

JsonValue JsonReader::ReadNull() {
  SkipFiller();
  if (AtWord(u"null")) {
    cursor_ += 4;
    return JsonValue::Null();
  }
  // A missing literal is logged, and reading goes on with Empty.
  LogAtCursor(ProblemKind::kInvalidNull, kWholeRest);
  return JsonValue();
}

JsonValue JsonReader::StoreString(std::u16string_view text) {
  return JsonValue::String({arena_.Copy(text.data(), text.size()), text.size()});
}

// ---------------------------------------------------------------------------
// Values and containers

JsonValue JsonReader::ReadValue() {
  SkipFiller();
  if (AtEnd()) return ReadNumber();
  const char16_t c = Current();
  if (c == u'{' || c == u'[') {
    if (depth_ >= kMaxDepth) throw Error(kNestingTooDeepError, "Nesting too deep");
    return c == u'{' ? ReadObject() : ReadArray();
  }
  if (detail::IsStringQuote(c)) return StoreString(ReadString());
  if (c == u't' || c == u'f') return JsonValue::Boolean(ReadBoolean());
  if (c == u'n') return ReadNull();
  return ReadNumber();
}

void JsonReader::SkipOptionalComma() {
  // Tolerated: the comma between two members or elements may be left out,
  // and one directly after the opening bracket is skipped.
  if (CurrentIs(u',')) {
    ++cursor_;
    SkipFiller();
  }
}

void JsonReader::LogAtCursor(ProblemKind kind, std::size_t limit, Failure failure) {
  const std::size_t begin =
      std::min<std::size_t>(static_cast<std::size_t>(cursor_) - 1, text_.size());
  errors_.Add({kind, cursor_, failure}, begin, std::min(limit, text_.size() - begin));
}

void JsonReader::OpenContainer() {
  ++depth_;
  if (indexes_.size() <= static_cast<std::size_t>(depth_)) indexes_.resize(depth_ + 1);
}

JsonValue JsonReader::ReadObject() {
  SkipFiller();
  if (!CurrentIs(u'{')) {
    LogAtCursor(ProblemKind::kInvalidObject, kWholeRest);
    return FinishObject(members_.size());
  }
  ++cursor_;
  OpenContainer();
  const std::size_t base = members_.size();
  for (;;) {
    SkipFiller();
    if (CurrentIs(u'}')) {
      ++cursor_;
      break;
    }
    SkipOptionalComma();
    // The key goes to the tree's memory at once: reading the value may read
    // further keys.
    const std::u16string_view read_key = ReadKey();
    JsonMember member;
    member.key_ = arena_.Copy(read_key.data(), read_key.size());
    member.key_length_ = static_cast<std::uint32_t>(read_key.size());
    member.hash_ = detail::HashKey(read_key);
    const std::u16string_view key = member.key();
    pending_.reset();
    try {
      member.value_ = ReadValue();
      if (!AddMember(base, member)) pending_ = Failure::kDuplicateKey;
    } catch (const Error& error) {
      pending_ = FailureOf(error);
    }
    // A failure raised here, or left pending by the container just read,
    // ends this object too.
    if (pending_) {
      errors_.AddWithKey({ProblemKind::kObjectFailure, cursor_, *pending_}, key);
      break;
    }
  }
  --depth_;
  return FinishObject(base);
}

JsonValue JsonReader::ReadArray() {
  SkipFiller();
  if (!CurrentIs(u'[')) {
    LogAtCursor(ProblemKind::kInvalidArray, kArrayContextLength);
    return FinishArray(elements_.size());
  }
  ++cursor_;
  OpenContainer();
  const std::size_t base = elements_.size();
  for (;;) {
    SkipFiller();
    if (CurrentIs(u']')) {
      ++cursor_;
      break;
    }
    SkipOptionalComma();
    if (AtEnd()) {
      // The text ended where an element would begin.
      pending_ = Failure::kUnexpectedEnd;
    } else {
      pending_.reset();
      const std::int32_t start = cursor_;
      try {
        elements_.push_back(ReadValue());
        // A bad literal was logged and left the cursor on it: reading it
        // again would give the same element for ever.
        if (!pending_ && cursor_ == start) pending_ = Failure::kInvalidValue;
      } catch (const Error& error) {
        pending_ = FailureOf(error);
      }
    }
    if (pending_) {
      LogAtCursor(ProblemKind::kArrayFailure, kArrayContextLength, *pending_);
      break;
    }
  }
  --depth_;
  return FinishArray(base);
}

bool JsonReader::AddMember(std::size_t base, const JsonMember& member) {
  const std::size_t count = members_.size() - base;
  const auto same_key = [&](const JsonMember& other) {
    return other.hash_ == member.hash_ && other.key() == member.key();
  };
  std::vector<std::uint32_t>& index = indexes_[depth_];
  if (count < detail::kIndexedCount) {
    for (std::size_t i = base; i < members_.size(); ++i) {
      if (same_key(members_[i])) return false;
    }
    members_.push_back(member);
    if (count + 1 == detail::kIndexedCount) {
      // The object has grown large: from now on keys are found by hash.
      index.assign(4 * detail::kIndexedCount, 0);
      for (std::size_t i = 0; i <= count; ++i) {
        std::uint32_t slot = members_[base + i].hash_ & (index.size() - 1);
        while (index[slot] != 0) slot = (slot + 1) & (index.size() - 1);
        index[slot] = static_cast<std::uint32_t>(i + 1);
      }
    }
    return true;
  }
  std::uint32_t mask = static_cast<std::uint32_t>(index.size() - 1);
  std::uint32_t slot = member.hash_ & mask;
  for (; index[slot] != 0; slot = (slot + 1) & mask) {
    if (same_key(members_[base + index[slot] - 1])) return false;
  }
  members_.push_back(member);
  index[slot] = static_cast<std::uint32_t>(count + 1);
  if (2 * (count + 1) > index.size()) {
    // Keep the index at most half full.
    index.assign(2 * index.size(), 0);
    mask = static_cast<std::uint32_t>(index.size() - 1);
    for (std::size_t i = 0; i <= count; ++i) {
      slot = members_[base + i].hash_ & mask;
      while (index[slot] != 0) slot = (slot + 1) & mask;
      index[slot] = static_cast<std::uint32_t>(i + 1);
    }
  }
  return true;
}

JsonValue JsonReader::FinishObject(std::size_t base) {
  JsonObject* object = arena_.New<JsonObject>();
  const std::size_t count = members_.size() - base;
  object->members_ = arena_.Copy(members_.data() + base, count);
  object->count_ = static_cast<std::uint32_t>(count);
  if (count >= detail::kIndexedCount) {
    // The index built while reading is the object's lookup index.
    const std::vector<std::uint32_t>& index = indexes_[depth_ + 1];
    object->index_ = arena_.Copy(index.data(), index.size());
    object->index_mask_ = static_cast<std::uint32_t>(index.size() - 1);
  }
  members_.resize(base);
  return JsonValue::Object(*object);
}

JsonValue JsonReader::FinishArray(std::size_t base) {
  JsonArray* array = arena_.New<JsonArray>();
  const std::size_t count = elements_.size() - base;
  array->elements_ = arena_.Copy(elements_.data() + base, count);
  array->count_ = static_cast<std::uint32_t>(count);
  elements_.resize(base);
  return JsonValue::Array(*array);
}

}  // namespace ohmlet::JSON
