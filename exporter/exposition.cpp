// The exposition text, written in one pass over the families.
#include "exporter/exposition.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace ohmlet::exporter {
namespace {

std::string_view TypeName(MetricType type) {
  switch (type) {
    case MetricType::kCounter:
      return "counter";
    case MetricType::kGauge:
      break;
  }
  return "gauge";
}

// Label values escape backslash, double quote and line feed; HELP texts
// only backslash and line feed, as the format gives a double quote there no
// meaning.
enum class Escape { kHelp, kLabelValue };

void AppendEscaped(std::string_view raw, Escape escape, std::string& text) {
  for (const char c : raw) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '"' && escape == Escape::kLabelValue) {
      text += "\\\"";
    } else {
      text += c;
    }
  }
}

void AppendSample(std::string_view name, const Sample& sample, std::string& text) {
  text += name;
  if (!sample.labels.empty()) {
    char separator = '{';
    for (const Label& label : sample.labels) {
      text += separator;
      text += label.name;
      text += "=\"";
      AppendEscaped(label.value, Escape::kLabelValue, text);
      text += '"';
      separator = ',';
    }
    text += '}';
  }
  text += ' ';
  text += sample.value;
  text += '\n';
}

}  // namespace

Family SingleSample(std::string name, std::string help, MetricType type, std::string value) {
  Family family{std::move(name), std::move(help), type, {}};
  family.samples.push_back({{}, std::move(value)});
  return family;
}

std::string ExpositionText(std::span<const Family> families) {
  std::string text;
  for (const Family& family : families) {
    if (family.samples.empty()) continue;
    text += "# HELP ";
    text += family.name;
    text += ' ';
    AppendEscaped(family.help, Escape::kHelp, text);
    text += "\n# TYPE ";
    text += family.name;
    text += ' ';
    text += TypeName(family.type);
    text += '\n';
    for (const Sample& sample : family.samples) AppendSample(family.name, sample, text);
  }
  return text;
}

std::string LabelValue(std::string_view utf8) {
  std::string escaped;
  escaped.reserve(utf8.size());
  AppendEscaped(utf8, Escape::kLabelValue, escaped);
  return escaped;
}

std::string SampleValue(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
  char digits[32];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end.ptr);
}

}  // namespace ohmlet::exporter
