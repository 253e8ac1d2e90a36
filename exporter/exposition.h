// A controller's status page in the Prometheus text exposition format
// (version 0.0.4): what ohmlet-exporter answers a scrape with.
#ifndef OHMLET_EXPORTER_EXPOSITION_H_
#define OHMLET_EXPORTER_EXPOSITION_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace ohmlet::exporter {

// The Content-Type of every exposition text.
inline constexpr std::string_view kExpositionContentType =
    "text/plain; version=0.0.4; charset=utf-8";

// What reading one status text gave.
struct PageReading {
  // The page has a "devstatus" object: it is a controller's status page.
  bool status_page = false;
  // The problems the reader logged, counting a text that is no JSON at all
  // as one.
  std::size_t problems = 0;
  // The samples of the page's numeric fields, family by family, each with its
  // HELP and TYPE lines; lines end in LF.
  std::string families;
};

// Reads the status text with ohmlet's reader and gives a gauge per numeric
// field: "ohmlet_port_<name>" with the labels port (the port's place in the
// list, from 1), dev (the text of the port's "Dev" field, empty when it has
// none) and field (the name as the page gives it); and
// "ohmlet_devstatus_<name>" with the label field for the numeric fields of
// "devstatus" itself. Integers and Doubles are written with the text form
// ohmlet writes them in, Booleans as 1 and 0; strings, nulls, objects and
// lists are left out. Names that differ only in what MetricName changes share
// one family and stay apart by their field label.
PageReading ReadPage(std::u16string_view status_text);

// The whole answer to one scrape: ohmlet_up (1 when the page came with status
// 200 and is a status page), ohmlet_scrape_duration_seconds,
// ohmlet_http_status_code (0 when no reply came), ohmlet_page_problems, then
// the page's families. `reading` is nullptr when no page was read.
std::string ScrapeText(int http_status, const PageReading* reading, double duration_seconds);

// A metric name for a field: `prefix` followed by the field name in lower
// case, with every character that a metric name cannot hold (or, like ':',
// should not) written as '_'. REQUIRES: prefix is a valid metric name start.
std::string MetricName(std::string_view prefix, std::u16string_view field);

// A label value as it stands between double quotes: UTF-8, with backslash,
// double quote and line feed escaped as \\, \" and \n.
std::string LabelValue(std::u16string_view text);

// A sample value: the shortest decimal that reads back as the same double,
// "+Inf", "-Inf" or "NaN".
std::string SampleValue(double value);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_EXPOSITION_H_
