// The exposition text, written in one pass over the families, in pieces of
// whole lines.
#include "exporter/exposition.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace ohmlet::exporter {
namespace {

std::string_view TypeName(MetricType type) {
  switch (type) {
    case MetricType::kCounter:
      return "counter";
    case MetricType::kGauge:
      // Leaves the switch for the return below it, which also gives a value that matches no
      // enumerator the type gauge.
      break;
  }
  return "gauge";
}

// Label values escape backslash, double quote and line feed; HELP texts
// only backslash and line feed, as the format gives a double quote there no
// meaning.
enum class Escape { kHelp, kLabelValue };

// Adds to what `text` already holds. Going byte by byte is sound for UTF-8, since every byte of a
// multibyte character is 0x80 or above and so equals none of the three escaped ones.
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
    // The brace doubles as the first separator and a comma follows it: labels a=1 and b=2 give
    // {a="1",b="2"}.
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

// Afterwards either `family_` is at the end or `sample_` indexes a sample that exists, which Next
// relies on when it reads without a check. It loops because an empty family matches at once, 0 ==
// 0, and several may follow each other.
void ExpositionWriter::SkipWritten() {
  while (family_ < families_.size() && sample_ == families_[family_].samples.size()) {
    ++family_;
    sample_ = 0;
    head_written_ = false;
  }
}

std::string_view ExpositionWriter::Next(std::size_t size) {
  piece_.clear();
  // The size is tested before each sample, so a piece may pass `size` by a line, or by a family's
  // head and its first sample. A `size` of 0 writes nothing and makes no progress.
  while (family_ < families_.size() && piece_.size() < size) {
    const Family& family = families_[family_];
    if (!head_written_) {
      piece_ += "# HELP ";
      piece_ += family.name;
      piece_ += ' ';
      AppendEscaped(family.help, Escape::kHelp, piece_);
      piece_ += "\n# TYPE ";
      piece_ += family.name;
      piece_ += ' ';
      piece_ += TypeName(family.type);
      piece_ += '\n';
      // Kept across calls, so that a family split between two pieces gets its head only once.
      head_written_ = true;
    }
    AppendSample(family.name, family.samples[sample_++], piece_);
    // A family without samples is left out: HELP and TYPE alone give a
    // reader nothing to keep.
    SkipWritten();
  }
  return piece_;
}

std::string ExpositionText(std::span<const Family> families) {
  ExpositionWriter writer(families);
  // The copy is needed: the view points into the writer, which ends with this function.
  return std::string(writer.Next(std::numeric_limits<std::size_t>::max()));
}

std::uint64_t ExpositionSize(std::span<const Family> families) {
  constexpr std::size_t kCountingPiece = 64 * 1024;
  ExpositionWriter writer(families);
  std::uint64_t size = 0;
  while (!writer.done()) size += writer.Next(kCountingPiece).size();
  return size;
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
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // the buffer always suffices. No terminating null is written; `end.ptr` marks the length.
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  return std::string(digits, end.ptr);
}

}  // namespace ohmlet::exporter
