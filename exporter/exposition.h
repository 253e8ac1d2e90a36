// The metric model and its one writer, the Prometheus text exposition format
// (version 0.0.4): every exposition text the exporter answers with, a
// scrape's and its own, is a list of families written by ExpositionWriter,
// whole (ExpositionText) or piece by piece as an answer goes out.
#ifndef OHMLET_EXPORTER_EXPOSITION_H_
#define OHMLET_EXPORTER_EXPOSITION_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ohmlet::exporter {

// The Content-Type of every exposition text.
inline constexpr std::string_view kExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

enum class MetricType { kGauge, kCounter };

// One label of a sample. REQUIRES: name is a label name ([a-zA-Z_][a-zA-Z0-9_]*).
struct Label {
  std::string name;
  std::string value;  // UTF-8 as it is: the writer escapes it
};

// One sample: its labels in the order written, and its value as written,
// a text the format reads as a number: SampleValue's, a decimal integer, or
// a number's text form as ohmlet writes it.
struct Sample {
  std::vector<Label> labels;
  std::string value;
};

// One metric family: every sample of one metric name, under one HELP and
// TYPE. REQUIRES: name is a metric name ([a-zA-Z_:][a-zA-Z0-9_:]*) that no
// other family of the same text has.
struct Family {
  std::string name;
  std::string help;  // as it is: the writer escapes it
  MetricType type = MetricType::kGauge;
  std::vector<Sample> samples;
};

// A family of one sample without labels, such as ohmlet_up.
Family SingleSample(std::string name, std::string help, MetricType type, std::string value);

// The exposition text of the families, in order. Each family is
//   # HELP NAME HELP
//   # TYPE NAME gauge|counter
//   NAME{LABEL="VALUE",...} VALUE
// with one sample line per sample, in order, "NAME VALUE" for a sample
// without labels; help texts escaped as the format wants them (backslash
// and line feed as \\ and \n) and label values by LabelValue. Every line
// ends in LF. A family without samples is left out: HELP and TYPE alone
// give a reader nothing to keep.
std::string ExpositionText(std::span<const Family> families);

// ExpositionText in pieces of whole lines, so that a large answer never
// stands whole in memory: the pieces joined are ExpositionText's text.
// REQUIRES: the families outlive the writer and do not change.
class ExpositionWriter {
 public:
  explicit ExpositionWriter(std::span<const Family> families) : families_(families) {
    SkipWritten();
  }

  // The next piece: as many whole lines as make at least `size` bytes, fewer
  // at the end of the text; empty once the text is all written. Valid until
  // the next call.
  std::string_view Next(std::size_t size);
  bool done() const { return family_ == families_.size(); }

 private:
  // Steps past the family whose samples are all written, and past every
  // family without samples after it.
  void SkipWritten();

  std::span<const Family> families_;
  std::size_t family_ = 0;
  std::size_t sample_ = 0;
  bool head_written_ = false;
  std::string piece_;
};

// The length of ExpositionText's text, counted piece by piece.
std::uint64_t ExpositionSize(std::span<const Family> families);

// A label value as it stands between double quotes: backslash, double quote
// and line feed escaped as \\, \" and \n; every other byte as it is.
std::string LabelValue(std::string_view utf8);

// A sample value: the shortest decimal that reads back as the same double,
// "+Inf", "-Inf" or "NaN".
std::string SampleValue(double value);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_EXPOSITION_H_
