// The readers of filler, keys and scalars (strings, numbers, literals),
// included by json/reader.cpp only: the value and container loops there call
// them for every element, so they are compiled in the reader's one
// translation unit, where they are inlined.
#ifndef OHMLET_JSON_READER_SCALARS_INL_H_
#define OHMLET_JSON_READER_SCALARS_INL_H_

#include <algorithm>
#include <cstring>
#include <string>

#include "json/number.h"
#include "json/reader_internal.h"
#include "json/reader_scanners-inl.h"
#include "json/tolerances.h"

namespace ohmlet::json {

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

std::u16string_view JsonReader::KeepText(ReadText read) {
  if (read.in_document) return read.text;
  return {arena_.Copy(read.text.data(), read.text.size()), read.text.size()};
}

JsonValue JsonReader::StringOf(std::u16string_view kept) {
  // Every empty text is the same value, wherever it stood, so that
  // containers of it can share their record.
  if (kept.empty()) return JsonValue::String(std::u16string_view());
  if (kept.size() <= JsonValue::kShortStringLength) return JsonValue::String(kept);
  return JsonValue::String(*arena_.New<JsonLongString>(JsonLongString{kept.data(), kept.size()}));
}

}  // namespace ohmlet::json

#endif  // OHMLET_JSON_READER_SCALARS_INL_H_
