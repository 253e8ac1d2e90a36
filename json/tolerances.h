// The reader's tolerances: each text it accepts beyond standard JSON, as one
// small named piece. The readers in reader.cpp use these pieces to be
// lenient:
//   - round parentheses are filler, like blanks (IsParenthesisFiller);
//   - two comment forms, opened by any two of "/" and "*" (CommentMarks);
//   - keys in double quotes, single quotes or none, with blanks and line ends
//     dropped (IsKeyQuote, IsDroppedFromKey, and the stop set of a key's runs
//     that follows from them, IsKeyRunCharacter);
//   - the comma between members or elements may be missing, and one right
//     after the opening bracket is skipped (IsOptionalComma);
//   - strings in either kind of quotes (IsStringQuote); an unknown escape
//     keeps its character (kKeepUnknownEscape); a "u" escape takes up to four
//     hexadecimal digits and passes over four characters whatever they are
//     (UnicodeEscapeUnit, kUnicodeEscapeLength);
//   - number runs taken in any order and judged only by the conversion
//     (IsNumberCharacter).
// Two more are where reading stops rather than which characters it takes,
// and are carried out by the readers themselves: a string cut off by the end
// of the text ends there without complaint (JsonReader::ScanString), and a
// missing literal is logged and reading goes on (JsonReader::ReadBoolean,
// JsonReader::ReadNull).
#ifndef OHMLET_JSON_TOLERANCES_H_
#define OHMLET_JSON_TOLERANCES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "text/ascii.h"

namespace ohmlet::json::detail {

// Round parentheses stand between tokens like blanks: "( {...} )" reads as
// the object alone.
constexpr bool IsParenthesisFiller(char16_t c) { return c == u'(' || c == u')'; }

// The classes of SkipFiller's table.
enum class FillerClass : unsigned char { kLineEnd, kBlank, kSlash, kStar, kOther };

constexpr FillerClass FillerClassOf(char16_t c) {
  switch (c) {
    case u'\r':
    case u'\n':
      return FillerClass::kLineEnd;
    case u'\t':
    case u' ':
      return FillerClass::kBlank;
    case u'/':
      return FillerClass::kSlash;
    case u'*':
      return FillerClass::kStar;
    default:
      return IsParenthesisFiller(c) ? FillerClass::kBlank : FillerClass::kOther;
  }
}

// Whether SkipFiller has anything to do at c: the classes other than kOther,
// as a bit set over the first 64 codes, where all of them lie.
inline constexpr std::uint64_t kFillerCodes = [] {
  std::uint64_t codes = 0;
  for (char16_t c = 0; c < 64; ++c) {
    if (FillerClassOf(c) != FillerClass::kOther) codes |= std::uint64_t{1} << c;
  }
  return codes;
}();

constexpr bool IsFillerOrMark(char16_t c) { return c < 64 && ((kFillerCodes >> c) & 1) != 0; }

// Comments: SkipFiller's three flags and how "/", "*" and line ends move
// them. The second of two marks decides the form: "//" and "*/" open a line
// comment, which the next line end closes; "/*" and "**" open a block
// comment, which a slash closes after an odd number of stars. The flags
// start clear in every call.
struct CommentMarks {
  bool mark = false;        // a "/" or "*" seen and not yet paired
  bool in_comment = false;  // ordinary characters are skipped
  bool in_block = false;    // line ends do not end the comment

  void OnLineEnd() {
    if (!in_block) mark = in_comment = false;
  }
  void OnSlash() {
    if (!in_block) {
      if (mark) {
        mark = false;
        in_comment = true;  // a line comment begins
      } else {
        mark = true;
        in_comment = in_block = false;
      }
    } else if (mark) {
      mark = in_comment = in_block = false;  // the block comment ends
    }
  }
  void OnStar() {
    if (mark) {
      mark = false;
      in_comment = in_block = true;  // a block comment begins
    } else {
      mark = true;
    }
  }
};

// A key may stand in double quotes, in single quotes or in none. Each quote
// character flips its own quoting, and neither is ever part of the key.
constexpr bool IsKeyQuote(char16_t c) { return c == u'"' || c == u'\''; }

// Blanks and line ends never reach a key, inside quotes or not.
constexpr bool IsDroppedFromKey(char16_t c) {
  return c == u'\r' || c == u'\n' || c == u'\t' || c == u' ';
}

// The characters of a run that goes into a key as it stands: all but the
// quotes, the colon and what is dropped from keys, all of which lie among the
// first 64 codes.
inline constexpr std::uint64_t kKeyStopCodes = [] {
  std::uint64_t codes = 0;
  for (char16_t c = 0; c < 64; ++c) {
    if (IsKeyQuote(c) || c == u':' || IsDroppedFromKey(c)) codes |= std::uint64_t{1} << c;
  }
  return codes;
}();

constexpr bool IsKeyRunCharacter(char16_t c) { return c >= 64 || ((kKeyStopCodes >> c) & 1) == 0; }

// The comma between two members or elements may be left out, and one where a
// member or an element would begin, right after the opening bracket
// included, is passed over: the containers' readers skip a comma there and
// never require one.
constexpr bool IsOptionalComma(char16_t c) { return c == u','; }

// A string may stand in either kind of quotes; the one that opens it closes it.
constexpr bool IsStringQuote(char16_t c) { return c == u'"' || c == u'\''; }

// What the letter after a backslash stands for: a character code, or one of
// the two markers below.
inline constexpr int kUnicodeEscape = -1;  // "u": see UnicodeEscapeUnit
// An escape whose letter has no meaning drops only the backslash: the letter
// stays, read as an ordinary character of the string.
inline constexpr int kKeepUnknownEscape = -2;

// The characters a "u" escape passes over after its letter, whatever they
// are, even past the end of the text.
inline constexpr std::int32_t kUnicodeEscapeLength = 4;

// The unit a "u" escape stands for, from the characters after its letter
// (`after`, cut at the end of the text): up to four hexadecimal digits of
// either case, counted from the first until one is not a digit; no digits
// give 0.
constexpr char16_t UnicodeEscapeUnit(std::u16string_view after) {
  unsigned code = 0;
  for (std::size_t k = 0; k < static_cast<std::size_t>(kUnicodeEscapeLength) && k < after.size();
       ++k) {
    const int digit = text::HexDigitValue(after[k]);
    if (digit < 0) break;
    code = code * 16 + static_cast<unsigned>(digit);
  }
  return static_cast<char16_t>(code);
}

constexpr int EscapeMeaning(char16_t letter) {
  switch (letter) {
    case u'"':
    case u'\\':
    case u'/':
    case u'\'':
      return letter;
    case u'b':
      return 0x08;
    case u'f':
      return 0x0C;
    case u'n':
      return 0x0A;
    case u'r':
      return 0x0D;
    case u't':
      return 0x09;
    case u'u':
      return kUnicodeEscape;
    default:
      return kKeepUnknownEscape;
  }
}

// The characters a number run collects, in any order and number.
constexpr bool IsNumberCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E';
}

}  // namespace ohmlet::json::detail

#endif  // OHMLET_JSON_TOLERANCES_H_
