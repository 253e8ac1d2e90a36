// Body decoding: the charset names, the byte order marks and the single-byte
// and UTF-16 decoders.
#include "text/charset.h"

#include <array>
#include <cstdint>

#include "text/ascii.h"
#include "text/utf.h"

namespace ohmlet::text {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A parameter value: a token, or a quoted string whose backslash escapes the
// character after it.
std::string Unquote(std::string_view value) {
  if (value.empty() || value.front() != '"') return std::string(value);
  std::string out;
  for (std::size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

// Where the parameter that begins at `from` ends: at the next ';' outside a
// quoted string.
std::size_t ParameterEnd(std::string_view text, std::size_t from) {
  bool quoted = false;
  for (std::size_t i = from; i < text.size(); ++i) {
    if (quoted && text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == ';') {
      return i;
    }
  }
  return text.size();
}

struct NamedCharset {
  std::string_view name;
  Charset charset;
  // The name leaves the byte order open: without a mark, the zero bytes
  // decide it, as they do for a body that names no charset.
  bool order_by_zero_bytes = false;
};

constexpr NamedCharset kCharsetNames[] = {
    {"utf-8", Charset::kUtf8},
    {"utf8", Charset::kUtf8},
    {"us-ascii", Charset::kUsAscii},
    {"ascii", Charset::kUsAscii},
    {"iso-8859-1", Charset::kLatin1},
    {"iso8859-1", Charset::kLatin1},
    {"iso_8859-1", Charset::kLatin1},
    {"latin1", Charset::kLatin1},
    {"l1", Charset::kLatin1},
    {"windows-1252", Charset::kWindows1252},
    {"cp1252", Charset::kWindows1252},
    {"utf-16le", Charset::kUtf16Le},
    {"utf-16be", Charset::kUtf16Be},
    // When neither a mark nor the zero bytes tell, UTF-16 text on the web is
    // little-endian far more often than not.
    {"utf-16", Charset::kUtf16Le, true},
};

// windows-1252 in 0x80-0x9F; 0 marks the five bytes it leaves undefined.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

char16_t Windows1252Character(unsigned char byte) {
  if (byte < 0x80 || byte > 0x9F) return byte;
  const char16_t mapped = kWindows1252High[byte - 0x80];
  // The undefined bytes pass through as the C1 controls of the same value, as
  // the common mapping tables have it.
  return mapped != 0 ? mapped : byte;
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::u16string DecodeUtf16(std::string_view bytes, bool big_endian) {
  std::u16string out;
  out.reserve(bytes.size() / 2 + 1);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  auto unit_at = [&](std::size_t i) -> char16_t {
    const unsigned char first = data[2 * i];
    const unsigned char second = data[2 * i + 1];
    return big_endian ? static_cast<char16_t>(first << 8 | second)
                      : static_cast<char16_t>(second << 8 | first);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t unit = unit_at(i);
    if (IsHighSurrogate(unit) && i + 1 < units && IsLowSurrogate(unit_at(i + 1))) {
      out.push_back(unit);
      out.push_back(unit_at(++i));
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      out.push_back(kReplacementCharacter);
    } else {
      out.push_back(unit);
    }
  }
  if (bytes.size() % 2 != 0) out.push_back(kReplacementCharacter);
  return out;
}

struct ByteOrderMark {
  std::string_view bytes;
  Charset charset;
};

constexpr ByteOrderMark kByteOrderMarks[] = {
    {"\xEF\xBB\xBF", Charset::kUtf8},
    {"\xFF\xFE", Charset::kUtf16Le},
    {"\xFE\xFF", Charset::kUtf16Be},
};

// UTF-16 without a byte order mark, told by where its zero bytes stand: the
// first two characters of a JSON text are ASCII, so in UTF-16 each has one
// zero byte and one that is not. In UTF-8 that would put NULs among the
// first characters, where no JSON text has one. Fewer than four bytes tell
// nothing for sure, so they are left to UTF-8.
std::optional<Charset> CharsetByZeroBytes(std::string_view bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const bool zero[4] = {bytes[0] == 0, bytes[1] == 0, bytes[2] == 0, bytes[3] == 0};
  if (!zero[0] && zero[1] && !zero[2] && zero[3]) return Charset::kUtf16Le;
  if (zero[0] && !zero[1] && zero[2] && !zero[3]) return Charset::kUtf16Be;
  return std::nullopt;
}

const NamedCharset* FindCharsetNamed(std::string_view name) {
  for (const NamedCharset& entry : kCharsetNames) {
    if (EqualIgnoringAsciiCase(entry.name, name)) return &entry;
  }
  return nullptr;
}

const NamedCharset* FindCharsetOfContentType(std::string_view content_type) {
  // The media type comes first; parameters follow, each after a ';'.
  std::size_t at = ParameterEnd(content_type, 0);
  while (at < content_type.size()) {
    const std::size_t begin = at + 1;
    const std::size_t end = ParameterEnd(content_type, begin);
    const std::string_view parameter = content_type.substr(begin, end - begin);
    const std::size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        EqualIgnoringAsciiCase(TrimBlanks(parameter.substr(0, equals)), "charset")) {
      return FindCharsetNamed(TrimBlanks(Unquote(TrimBlanks(parameter.substr(equals + 1)))));
    }
    at = end;
  }
  return nullptr;
}

}  // namespace

std::optional<Charset> CharsetNamed(std::string_view name) {
  const NamedCharset* entry = FindCharsetNamed(name);
  if (entry == nullptr) return std::nullopt;
  return entry->charset;
}

std::optional<Charset> CharsetOfContentType(std::string_view content_type) {
  const NamedCharset* entry = FindCharsetOfContentType(content_type);
  if (entry == nullptr) return std::nullopt;
  return entry->charset;
}

std::u16string DecodeAs(std::string_view bytes, Charset charset) {
  switch (charset) {
    case Charset::kUtf8:
      return DecodeUtf8(bytes);
    case Charset::kUtf16Le:
      return DecodeUtf16(bytes, false);
    case Charset::kUtf16Be:
      return DecodeUtf16(bytes, true);
    case Charset::kUsAscii:
    case Charset::kLatin1:
    case Charset::kWindows1252:
      break;
  }
  std::u16string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    switch (charset) {
      case Charset::kUsAscii:
        out.push_back(byte < 0x80 ? byte : kReplacementCharacter);
        break;
      case Charset::kWindows1252:
        out.push_back(Windows1252Character(byte));
        break;
      default:
        out.push_back(byte);
        break;
    }
  }
  return out;
}

BodyCharset ChooseBodyCharset(std::string_view bytes, std::string_view content_type) {
  for (const ByteOrderMark& mark : kByteOrderMarks) {
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
      return {mark.charset, CharsetSource::kByteOrderMark, mark.bytes.size()};
    }
  }
  if (const NamedCharset* named = FindCharsetOfContentType(content_type)) {
    if (named->order_by_zero_bytes) {
      if (const std::optional<Charset> by_zeros = CharsetByZeroBytes(bytes)) {
        return {*by_zeros, CharsetSource::kZeroBytes};
      }
    }
    return {named->charset, CharsetSource::kContentType};
  }
  if (const std::optional<Charset> by_zeros = CharsetByZeroBytes(bytes)) {
    return {*by_zeros, CharsetSource::kZeroBytes};
  }
  return {Charset::kUtf8, CharsetSource::kDefault};
}

std::string_view CharsetName(Charset charset) {
  switch (charset) {
    case Charset::kUtf8:
      return "UTF-8";
    case Charset::kUsAscii:
      return "US-ASCII";
    case Charset::kLatin1:
      return "ISO-8859-1";
    case Charset::kWindows1252:
      return "windows-1252";
    case Charset::kUtf16Le:
      return "UTF-16LE";
    case Charset::kUtf16Be:
      return "UTF-16BE";
  }
  return "UTF-8";
}

std::u16string DecodeBody(std::string_view bytes, std::string_view content_type) {
  const BodyCharset chosen = ChooseBodyCharset(bytes, content_type);
  return DecodeAs(bytes.substr(chosen.mark_length), chosen.charset);
}

}  // namespace ohmlet::text
