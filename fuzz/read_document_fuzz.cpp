// Fuzz target: arbitrary bytes read as a JSON document, once decoded as UTF-8
// and once (for an even count) as raw little-endian 16-bit units, so that
// lone surrogates, U+0000 and U+FFFF reach the reader too. Checks that the
// reader returns, stays inside the text, nests within its limit and logs one
// well-formed line per problem, in order, and that its fast ways give the
// tree and the log that the plain rules alone give.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "json/reader_internal.h"
#include "text/utf.h"

namespace {

using ohmlet::json::Description;
using ohmlet::json::JsonDocument;
using ohmlet::json::JsonReader;
using ohmlet::json::JsonValue;
using ohmlet::json::Kind;
using ohmlet::json::ParseErrors;
using ohmlet::json::ProblemKind;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool IsFailureLine(ProblemKind kind) {
  return kind == ProblemKind::kObjectFailure || kind == ProblemKind::kArrayFailure;
}

// The words every line of a kind begins with.
std::u16string LineStart(const ParseErrors& log, std::size_t i) {
  const ohmlet::json::ParseProblem& problem = log[i];
  if (IsFailureLine(problem.kind)) return std::u16string(Description(problem.failure)) + u": ";
  std::u16string words;
  switch (problem.kind) {
    case ProblemKind::kInvalidObject:
      words = u"Invalid Object at position ";
      break;
    case ProblemKind::kInvalidArray:
      words = u"Invalid Array at position ";
      break;
    case ProblemKind::kInvalidKey:
      words = u"Invalid Key at position ";
      break;
    case ProblemKind::kInvalidBoolean:
      words = u"Invalid Boolean at position ";
      break;
    default:
      words = u"Invalid null value at position ";
      break;
  }
  const std::string position = std::to_string(problem.position);
  return words + std::u16string(position.begin(), position.end()) + u" : ";
}

void CheckLog(const ParseErrors& log, std::size_t length) {
  const std::u16string text = log.Text();
  if (log.InvalidJson()) {
    Check(log.size() == 0 && text == u"Invalid JSON");
    return;
  }
  std::u16string lines;
  bool failed = false;
  for (std::size_t i = 0; i < log.size(); ++i) {
    Check(log[i].position >= 1 && static_cast<std::size_t>(log[i].position) <= length + 5);
    const std::u16string line = log.Line(i);
    Check(line == LineStart(log, i) + std::u16string(log.Context(i)));
    // A failure ends every open container: after the first failure line
    // only the failure lines of the enclosing containers follow.
    if (failed) Check(IsFailureLine(log[i].kind));
    failed = failed || IsFailureLine(log[i].kind);
    lines += line + u"\r\n";
  }
  Check(text == lines);
}

// `depth` is the nesting level of `value`, the root's being 1. Containers
// open at most kMaxDepth deep; a scalar may stand one level deeper, inside
// the deepest container.
void Walk(const JsonValue& value, int depth) {
  (void)value.TextForm(u",");
  if (const auto object = value.AsObject()) {
    Check(depth <= ohmlet::json::kMaxDepth);
    Check(value.Item(u"") != nullptr);
    for (const auto& member : *object) {
      Check(&object->Item(member.key()) == &member.value());
      Walk(member.value(), depth + 1);
    }
  } else if (const auto array = value.AsArray()) {
    Check(depth <= ohmlet::json::kMaxDepth);
    Check(value.Item(u"") == nullptr);
    for (const JsonValue& element : *array) Walk(element, depth + 1);
  } else {
    Check(value.Item(u"") == nullptr);
  }
}

bool Same(const JsonValue& a, const JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Kind::kBoolean:
      return a.AsBoolean() == b.AsBoolean();
    case Kind::kInteger:
      return a.AsInteger() == b.AsInteger();
    case Kind::kDouble:
      return std::bit_cast<std::uint64_t>(a.AsDouble()) ==
             std::bit_cast<std::uint64_t>(b.AsDouble());
    case Kind::kString:
      return a.AsString() == b.AsString();
    case Kind::kObject: {
      const auto& x = *a.AsObject();
      const auto& y = *b.AsObject();
      if (x.Count() != y.Count()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (i->key() != j->key() || !Same(i->value(), j->value())) return false;
      }
      return true;
    }
    case Kind::kArray: {
      const auto& x = *a.AsArray();
      const auto& y = *b.AsArray();
      if (x.Count() != y.Count()) return false;
      for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
        if (!Same(*i, *j)) return false;
      }
      return true;
    }
    case Kind::kEmpty:
    case Kind::kNull:
      break;
  }
  return true;
}

void ReadAndCheck(const std::u16string& decoded) {
  // An exactly sized copy: a read past the end of the text is caught.
  const std::size_t length = decoded.size();
  const std::unique_ptr<char16_t[]> exact(new char16_t[length]);
  std::copy(decoded.begin(), decoded.end(), exact.get());
  const std::u16string_view text(exact.get(), length);

  JsonReader reader(text);
  const JsonDocument document = reader.ReadDocument();
  // A "u" escape at the very end carries the cursor 4 units past length + 1.
  Check(reader.Cursor() >= 1 && static_cast<std::size_t>(reader.Cursor()) <= length + 5);
  const Kind root = document.Root().kind();
  Check(document.Errors().InvalidJson() ? root == Kind::kEmpty
                                        : root == Kind::kObject || root == Kind::kArray);
  CheckLog(document.Errors(), length);
  Walk(document.Root(), 1);

  const JsonDocument plain = JsonReader(text, JsonReader::Ways::kPlainOnly).ReadDocument();
  Walk(plain.Root(), 1);
  Check(Same(document.Root(), plain.Root()));
  Check(document.Errors().Text() == plain.Errors().Text());
  Check(document.Errors().size() == plain.Errors().size());
  for (std::size_t i = 0; i < plain.Errors().size(); ++i) {
    Check(document.Errors()[i].position == plain.Errors()[i].position);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  ReadAndCheck(ohmlet::text::DecodeUtf8(bytes));
  if (size % 2 == 0) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    ReadAndCheck(units);
  }
  return 0;
}
