// The JSON reader: ReadDocument turns a text into a value tree and a
// log of the problems met, leniently and without ever failing to its caller.
//
//   json::JsonDocument document = json::ReadDocument(status_text);
//   const json::JsonValue* ports = document.Root().Item(u"devstatus");
//   if (ports != nullptr) ports = ports->Item(u"ports");
//   if (const auto list = ports ? ports->AsArray() : json::Maybe<json::JsonArray>()) ...
//
// The text is read where it lies and never copied: keys and strings that
// stand in it as they are remain views of it. Positions, the cursor and
// lengths count 16-bit units from 1. The tolerances beyond standard JSON are
// listed in json/tolerances.h; the readers themselves, one by one, are
// declared in json/reader_internal.h, which only the tests reach into.
#ifndef OHMLET_JSON_READER_H_
#define OHMLET_JSON_READER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "json/arena.h"
#include "json/parse_errors.h"
#include "json/value.h"

namespace ohmlet::json {

class JsonReader;

// The result of reading one document: the root of the value tree and the
// log. Owns every container of the tree but the empty ones, which have no
// record (json/value.h), and every key or string that had to
// be put together (from escapes, or from pieces around dropped characters);
// the others are views of the document text, which must therefore outlive
// the document, as it must for the log. Values taken from it live as long as
// both. Move-only; moving keeps them valid.
class JsonDocument {
 public:
  JsonDocument() = default;
  JsonDocument(JsonDocument&&) noexcept = default;
  JsonDocument& operator=(JsonDocument&&) noexcept = default;

  // A JsonObject or a JsonArray, as far as it was read; Empty when the text
  // began, after filler, with neither "{" nor "[".
  const JsonValue& Root() const { return root_; }

  // The problems met, in order. Rendering its lines needs the document text
  // that was read.
  const ParseErrors& Errors() const { return errors_; }

 private:
  friend class JsonReader;

  detail::Arena arena_;
  JsonValue root_;
  ParseErrors errors_;
};

// Reads a whole text: skips filler, then reads an object or an array; text
// after that root is not looked at. Never fails. A text longer than
// kMaxTextLength is read as far as that length. The text must outlive the
// document.
JsonDocument ReadDocument(std::u16string_view text);

namespace detail {
template <typename T>
concept TemporaryText =
    std::is_same_v<std::remove_cvref_t<T>, std::u16string> && !std::is_lvalue_reference_v<T>;
}  // namespace detail

// The log refers to the text it was read from, so a text that dies at the
// end of the call is refused when compiling.
template <detail::TemporaryText Text>
JsonDocument ReadDocument(Text&& text) = delete;

// The longest text read, so that every cursor fits in 32 bits.
inline constexpr std::int32_t kMaxTextLength = INT32_MAX - 8;

// Containers nest at most this deep; the root is at depth 1.
inline constexpr std::int32_t kMaxDepth = 1024;

}  // namespace ohmlet::json

#endif  // OHMLET_JSON_READER_H_
