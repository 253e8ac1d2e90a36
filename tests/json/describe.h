// A compact text of a value tree for the JSON tests: objects and arrays in
// brackets, keys in double quotes, strings in single quotes, doubles in their
// text form with a trailing "d", and "empty" for Empty.
#ifndef OHMLET_TESTS_JSON_DESCRIBE_H_
#define OHMLET_TESTS_JSON_DESCRIBE_H_

#include <string>

#include "json/value.h"

namespace ohmlet::json {

inline std::u16string Describe(const JsonValue& value) {
  switch (value.kind()) {
    case Kind::kEmpty:
      return u"empty";
    case Kind::kNull:
      return u"null";
    case Kind::kBoolean:
      return value.AsBoolean() ? u"true" : u"false";
    case Kind::kInteger:
      return *value.TextForm(u".");
    case Kind::kDouble:
      return *value.TextForm(u".") + u"d";
    case Kind::kString: {
      // Appended piece by piece: g++ 12 takes "literal + string" for an
      // overlapping copy (-Wrestrict) where it inlines deeply.
      std::u16string text = u"'";
      text += value.AsString();
      text += u"'";
      return text;
    }
    case Kind::kObject: {
      std::u16string text = u"{";
      for (const JsonMember& member : *value.AsObject()) {
        if (text.size() > 1) text += u",";
        text += u"\"";
        text += member.key();
        text += u"\":";
        text += Describe(member.value());
      }
      return text + u"}";
    }
    case Kind::kArray: {
      std::u16string text = u"[";
      for (const JsonValue& element : *value.AsArray()) {
        if (text.size() > 1) text += u",";
        text += Describe(element);
      }
      return text + u"]";
    }
  }
  return u"?";
}

}  // namespace ohmlet::json

#endif  // OHMLET_TESTS_JSON_DESCRIBE_H_
