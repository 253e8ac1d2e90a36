// A controller's status page as metric families: what ohmlet-exporter
// answers a scrape with, on the model of exporter/exposition.h.
#ifndef OHMLET_EXPORTER_SCRAPE_H_
#define OHMLET_EXPORTER_SCRAPE_H_

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exporter/exposition.h"

namespace ohmlet::exporter {

// What reading one status text gave.
struct PageReading {
  // The page has a "devstatus" object: it is a controller's status page.
  bool status_page = false;
  // The problems the reader logged, counting a text that is no JSON at all
  // as one.
  std::size_t problems = 0;
  // The page gives more samples than the reading may take: its families are
  // left out, so that no partial answer looks whole.
  bool too_many_samples = false;
  // The families of the page's numeric fields, in the order their first
  // sample was met; empty unless status_page and not too_many_samples.
  std::vector<Family> families;
  // About how much memory the families hold, in bytes.
  std::size_t family_bytes = 0;
};

// Reads the status text with ohmlet's reader and gives a gauge per numeric
// field: "ohmlet_port_<name>" with the labels port (the port's place in the
// list, from 1), dev (the text of the port's "Dev" field, empty when it has
// none) and field (the name as the page gives it); and
// "ohmlet_devstatus_<name>" with the label field for the numeric fields of
// "devstatus" itself. Integers and Doubles are written with the text form
// ohmlet writes them in, Booleans as 1 and 0; strings, nulls, objects and
// lists are left out, and so are ports that are no objects. Names that
// differ only in what MetricName changes share one family and stay apart by
// their field label. Label values are UTF-8, a lone surrogate as U+FFFD.
// Reading stops at the first sample beyond `max_samples`.
PageReading ReadPage(std::u16string_view status_text,
                     std::size_t max_samples = std::numeric_limits<std::size_t>::max());

// The families of the whole answer to one scrape: ohmlet_up (1 when the
// page came with status 200 and is a status page whose samples were all
// taken),
// ohmlet_scrape_duration_seconds, ohmlet_http_status_code (0 when no reply
// came), ohmlet_page_problems, then the page's families. `reading` is
// nothing when no page was read.
std::vector<Family> ScrapeFamilies(int http_status, std::optional<PageReading> reading,
                                   double duration_seconds);

// A metric name for a field: `prefix` followed by the field name in lower
// case, with every character that a metric name cannot hold (or, like ':',
// should not) written as '_', one per UTF-16 unit.
// REQUIRES: prefix is a valid metric name start.
std::string MetricName(std::string_view prefix, std::u16string_view field);

}  // namespace ohmlet::exporter

#endif  // OHMLET_EXPORTER_SCRAPE_H_
