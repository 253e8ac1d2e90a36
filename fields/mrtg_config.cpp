// Writing an MRTG configuration from a status page: the readings found with
// the listing's own argument finder, grouped by place and unit, two to a
// graph.
#include "fields/mrtg_config.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "fields/argument_finder.h"
#include "json/reader.h"
#include "poll/fetch.h"
#include "poll/lookup.h"
#include "poll/selector.h"
#include "text/decimal.h"
#include "text/utf.h"

namespace ohmlet::fields {

using json::JsonObject;
using json::JsonValue;
using json::Kind;
namespace {

// One reading a graph draws, and the argument that makes ohmlet write it.
struct Series {
  std::u16string argument;
  std::u16string field;
  MrtgUnit unit;
  double reading = 0;
  std::u16string device;  // the "Dev" of the port read; empty for the gateway
  std::u16string place;   // the label of the place read, for the legends
};

// Where readings come from: the gateway, one port, a kind's ports summed.
// Its series are paired among themselves.
struct Place {
  std::u16string label;  // "port 2 (CC)", for titles and legends
  std::u16string key;    // "port2", for target names
  std::vector<Series> series;
};

bool EndsWith(std::u16string_view text, std::u16string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// A device kind or port number fit for a label: letters, digits, "_", "-".
bool IsPlainLabel(std::u16string_view text) {
  if (text.empty()) return false;
  for (const char16_t c : text) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_' && c != u'-') return false;
  }
  return true;
}

// A text from the page or the command line as a comment may show it: on one
// line, every character outside printable ASCII as \uXXXX.
std::u16string CommentText(std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string shown;
  for (const char16_t c : text) {
    if (c >= 0x20 && c < 0x7F && c != u'\\') {
      shown += c;
      continue;
    }
    shown += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) shown += kHex[(c >> shift) & 0xF];
  }
  return shown;
}

// A word for the Target's command line: as it stands when it holds only
// letters, digits and "_./+@%,:=-", else in single quotes (MrtgSettingsFault
// refuses the characters that quotes cannot hold there).
std::u16string ShellWord(std::u16string_view word) {
  for (const char16_t c : word) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) &&
        std::u16string_view(u"_./+@%,:=-").find(c) == std::u16string_view::npos) {
      // Built by appending: g++ 12 warns falsely of overlap on "'" + word.
      std::u16string quoted(1, u'\'');
      quoted += word;
      quoted += u'\'';
      return quoted;
    }
  }
  return std::u16string(word);
}

std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

// The reading a lookup's text stands for; the texts are plain decimals with
// a point, which strtod reads in the C locale the program keeps.
double ReadingOf(std::u16string_view text) {
  return std::strtod(text::EncodeUtf8(text).c_str(), nullptr);
}

bool IsNumber(const JsonValue& value) {
  const Kind kind = poll::NumberOf(value).kind();
  return kind == Kind::kInteger || kind == Kind::kDouble;
}

// What the generator found on the page: the places with their readings,
// and comments on the fields it left out.
struct Readings {
  std::vector<Place> places;
  std::vector<std::u16string> left_out;
};

class ReadingCollector {
 public:
  ReadingCollector(const JsonValue& root, std::size_t port_count)
      : root_(root), finder_(root, port_count, u".") {}

  // Adds the field to `place` when it is a reading, or says why it is left
  // out; `dev` is the port's kind, `candidates` the arguments that may
  // read it.
  void Add(Place& place, std::u16string_view key, const JsonValue& value, std::u16string_view dev,
           std::initializer_list<std::u16string_view> candidates) {
    if (!IsReading(place, key, value)) return;
    const std::u16string text = poll::ReportedText(value, u".").value_or(std::u16string());
    ArgumentOrWhy found = finder_.Find(value, text, candidates);
    if (found.why != NoArgument::kNone) {
      LeaveOut(place, key, u"no argument reads it");
      return;
    }
    place.series.push_back({std::move(found.argument), std::u16string(key), MrtgUnitOf(key),
                            ReadingOf(text), std::u16string(dev), place.label});
  }

  // Adds the sum of the field over the ports of `dev` to `place`, once.
  void AddSum(Place& place, std::u16string_view key, const JsonValue& value,
              std::u16string_view dev) {
    if (!IsReading(place, key, value)) return;
    const std::u16string argument = std::u16string(key) + u"@" + std::u16string(dev) + u"+";
    for (const Series& series : place.series) {
      if (series.argument == argument) return;
    }
    const poll::FieldLookup lookup = poll::LookUpField(root_, argument, u".");
    if (lookup.source != poll::ValueSource::kSum) {
      LeaveOut(place, key, u"no argument reads it");
      return;
    }
    place.series.push_back(
        {argument, std::u16string(key), MrtgUnitOf(key), ReadingOf(lookup.text), {}, place.label});
  }

  std::vector<std::u16string> TakeLeftOut() { return std::move(left_out_); }

 private:
  bool IsReading(const Place& place, std::u16string_view key, const JsonValue& value) {
    // The port's own number and the clock are no readings to graph.
    if (!IsNumber(value) || key == u"Port" || EndsWith(key, u"_Time")) return false;
    if (!IsPlainShellWord(key)) {
      LeaveOut(place, key, u"its name cannot stand on a shell command line as it is");
      return false;
    }
    const std::u16string text = poll::ReportedText(value, u".").value_or(std::u16string());
    if (ReadingOf(text) < 0) {
      LeaveOut(place, key, u"it reads below zero, which MRTG's log cannot hold");
      return false;
    }
    return true;
  }

  void LeaveOut(const Place& place, std::u16string_view key, std::u16string_view why) {
    left_out_.push_back(u"# Left out: \"" + CommentText(key) + u"\" of " + place.label + u": " +
                        std::u16string(why) + u".");
  }

  const JsonValue& root_;
  ArgumentFinder finder_;
  std::vector<std::u16string> left_out_;
};

std::u16string PortLabelOf(const PortPlaces& places, std::size_t position, std::u16string* key) {
  std::u16string number = places.number;
  if (number.empty() && IsPlainLabel(places.port) &&
      places.port.find_first_not_of(u"0123456789") == std::u16string::npos) {
    number = places.port;
  }
  const std::u16string position_text = text::DecimalText(static_cast<std::int64_t>(position));
  std::u16string label = number.empty() ? u"ports[" + position_text + u"]" : u"port " + number;
  *key = number.empty() ? u"ports" + position_text : u"port" + number;
  if (IsPlainLabel(places.dev)) label += u" (" + places.dev + u")";
  return label;
}

Readings CollectReadings(const JsonValue& root, const json::JsonArray& ports) {
  ReadingCollector collector(root, static_cast<std::size_t>(ports.Count()));
  Readings readings;
  Place gateway{u"the gateway", u"gateway", {}};
  for (const json::JsonMember& field : *root.Item(u"devstatus")->AsObject()) {
    // The member the port list is: an empty list is no container of its
    // own (json/value.h), so it is known by its key.
    if (field.key() == poll::kPortListKey) continue;
    collector.Add(gateway, field.key(), field.value(), {}, {At(field.key(), u"devstatus")});
  }
  readings.places.push_back(std::move(gateway));

  // Kinds of several ports graph their summable readings as one sum, in the
  // place of the kind's first port.
  std::map<std::u16string, std::size_t, std::less<>> kind_ports;
  for (const JsonValue& port : ports) {
    const json::Maybe<JsonObject> fields = port.AsObject();
    if (!fields) continue;
    const std::u16string dev = PlacesOf(*fields).dev;
    const poll::Selector sum = poll::ParseSelector(u"x@" + dev + u"+");
    if (sum.scope == poll::Selector::Scope::kDeviceSum) ++kind_ports[dev];
  }
  std::map<std::u16string, std::size_t, std::less<>> sum_place;
  std::size_t position = 0;
  for (const JsonValue& port : ports) {
    ++position;
    const json::Maybe<JsonObject> fields = port.AsObject();
    if (!fields) continue;
    const PortPlaces places = PlacesOf(*fields);
    Place place;
    place.label = PortLabelOf(places, position, &place.key);
    const auto kind = kind_ports.find(places.dev);
    const bool shared = kind != kind_ports.end() && kind->second > 1;
    if (shared && !sum_place.contains(places.dev)) {
      sum_place[places.dev] = readings.places.size();
      readings.places.push_back(
          {u"the " + places.dev + u" ports summed", Lower(places.dev) + u"-sum", {}});
    }
    for (const json::JsonMember& field : *fields) {
      const std::u16string_view key = field.key();
      if (shared && MrtgUnitOf(key).summable) {
        collector.AddSum(readings.places[sum_place[places.dev]], key, field.value(), places.dev);
        continue;
      }
      collector.Add(place, key, field.value(), places.dev,
                    {key, At(key, places.port), At(key, places.number), At(key, places.dev)});
    }
    readings.places.push_back(std::move(place));
  }
  readings.left_out = collector.TakeLeftOut();
  return readings;
}

// One graph: one or two series of one unit.
struct Graph {
  std::u16string label;
  std::u16string key;
  std::vector<Series> series;
};

// Takes the battery's volts out of their places into a graph of their own:
// the gateway's and the battery monitor's, when the page has both.
std::optional<Graph> BatteryGraph(std::vector<Place>& places) {
  Series* gateway = nullptr;
  Series* monitor = nullptr;
  for (Place& place : places) {
    for (Series& series : place.series) {
      if (!EndsWith(series.field, u"Batt_V")) continue;
      if (&place == &places.front() && gateway == nullptr) gateway = &series;
      if (series.device == u"BMON" && monitor == nullptr) monitor = &series;
    }
  }
  if (gateway == nullptr || monitor == nullptr) return std::nullopt;
  Graph graph{u"the battery", u"battery", {*gateway, *monitor}};
  for (Place& place : places) {
    std::erase_if(place.series,
                  [&](const Series& series) { return &series == gateway || &series == monitor; });
  }
  return graph;
}

// The graphs in the order of the page: per place, the series of one unit
// two by two in the order of the page, an odd one out alone.
std::vector<Graph> PairUp(std::vector<Place> places) {
  std::vector<Graph> graphs;
  if (std::optional<Graph> battery = BatteryGraph(places)) graphs.push_back(std::move(*battery));
  for (Place& place : places) {
    std::vector<bool> taken(place.series.size(), false);
    for (std::size_t i = 0; i < place.series.size(); ++i) {
      if (taken[i]) continue;
      Graph graph{place.label, place.key, {place.series[i]}};
      for (std::size_t j = i + 1; j < place.series.size(); ++j) {
        if (taken[j] || place.series[j].unit.key != place.series[i].unit.key) continue;
        graph.series.push_back(place.series[j]);
        taken[j] = true;
        break;
      }
      graphs.push_back(std::move(graph));
    }
  }
  return graphs;
}

// The pieces one after the other. Built by appending: g++ 12 at -O3 warns
// falsely of overlapping copies in chains of "literal" + string.
std::u16string Cat(std::initializer_list<std::u16string_view> pieces) {
  std::u16string whole;
  for (const std::u16string_view piece : pieces) whole += piece;
  return whole;
}

void AppendTarget(const Graph& graph, const MrtgSettings& settings, std::set<std::u16string>& taken,
                  std::u16string& config) {
  const Series& in = graph.series.front();
  const Series& out = graph.series.back();
  const bool single = graph.series.size() == 1;
  const std::u16string name = UniqueTargetName(
      single ? Cat({graph.key, u"-", in.field}) : Cat({graph.key, u"-", in.field, u"-", out.field}),
      taken);
  const std::u16string fields = single ? in.field : Cat({in.field, u" and ", out.field});
  const std::u16string title = Cat({settings.host, u" ", graph.label, u": ", fields});
  const double largest = in.reading > out.reading ? in.reading : out.reading;
  auto line = [&](std::u16string_view keyword, std::u16string_view value) {
    config += Cat({keyword, u"[", name, u"]: ", value, u"\n"});
  };
  config += Cat({u"\n# ", graph.label, u": ", fields, u", ", in.unit.y_legend, u"\n"});
  // A graph of one reading asks ohmlet for it twice; noo hides the second.
  line(u"Target",
       Cat({u"`", ShellWord(settings.ohmlet_path), u" ", ShellWord(settings.host), u" ",
            in.argument, u" ", out.argument, u" unknown ", ShellWord(settings.host), u"`"}));
  line(u"Options", single ? u"gauge,nopercent,growright,noo" : u"gauge,nopercent,growright");
  line(u"MaxBytes", text::DecimalText(MrtgMaxBytes(in.unit, largest)));
  line(u"Title", title);
  line(u"PageTop", Cat({u"<h1>", title, u"</h1>"}));
  line(u"YLegend", in.unit.y_legend);
  line(u"ShortLegend", in.unit.short_legend);
  line(u"Legend1", Cat({in.field, u" of ", in.place}));
  line(u"Legend2", Cat({out.field, u" of ", out.place}));
  line(u"LegendI", Cat({in.field, u":"}));
  line(u"LegendO", Cat({out.field, u":"}));
}

}  // namespace

MrtgUnit MrtgUnitOf(std::u16string_view name) {
  if (EndsWith(name, u"_V") || name.starts_with(u"VAC")) {
    return {u"V", u"Volts", u"V", false, false, 1000};
  }
  if (EndsWith(name, u"_I")) return {u"A", u"Amps", u"A", true, false, 1000};
  if (EndsWith(name, u"_kWh")) return {u"kWh", u"kWh", u"kWh", true, false, 100'000'000};
  if (name == u"SOC" || EndsWith(name, u"_SOC")) return {u"%", u"Percent", u"%", false, true, 100};
  if (EndsWith(name, u"_C")) return {u"C", u"Degrees C", u"C", false, false, 1000};
  const std::u16string word(name);
  return {u"=" + word, word, word, false, false, 1'000'000};
}

std::int64_t MrtgMaxBytes(const MrtgUnit& unit, double largest_reading) {
  const double least = unit.bounded ? largest_reading : largest_reading * 10;
  std::int64_t max_bytes = unit.max_bytes;
  // Past 10^18 the next power of ten leaves the 64-bit range.
  while (static_cast<double>(max_bytes) < least && max_bytes <= 100'000'000'000'000'000) {
    max_bytes *= 10;
  }
  return max_bytes;
}

bool IsPlainShellWord(std::u16string_view word) {
  if (word.empty() || word.front() == u'-') return false;
  for (const char16_t c : word) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) &&
        std::u16string_view(u"_.+@%,:=-").find(c) == std::u16string_view::npos) {
      return false;
    }
  }
  return true;
}

std::u16string UniqueTargetName(std::u16string_view wanted, std::set<std::u16string>& taken) {
  std::u16string base = Lower(wanted);
  for (char16_t& c : base) {
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'-') c = u'_';
  }
  std::u16string name = base;
  for (std::int64_t suffix = 2; taken.contains(name); ++suffix) {
    name = base + u"-" + text::DecimalText(suffix);
  }
  taken.insert(name);
  return name;
}

std::optional<std::u16string> MrtgSettingsFault(const MrtgSettings& settings) {
  // A config line ends at a line break; a Target's command ends at a
  // backtick; a single quote would end the quotes a path is put in.
  auto breaks = [](std::u16string_view text, std::u16string_view also) {
    for (const char16_t c : text) {
      if (c < 0x20 || c == 0x7F || also.find(c) != std::u16string_view::npos) return true;
    }
    return false;
  };
  // The host also stands in titles and page headings.
  if (!poll::CheckHostText(settings.host).ok() || breaks(settings.host, u"`'\"<>&$;|")) {
    return u"the host \"" + CommentText(settings.host) +
           u"\" cannot stand on the Target's command line";
  }
  if (settings.ohmlet_path.empty() || breaks(settings.ohmlet_path, u"`'")) {
    return u"the path of ohmlet \"" + CommentText(settings.ohmlet_path) +
           u"\" cannot stand on the Target's command line";
  }
  if (settings.work_dir.empty() || breaks(settings.work_dir, u"")) {
    return u"the work folder \"" + CommentText(settings.work_dir) +
           u"\" cannot stand on a line of the configuration";
  }
  return std::nullopt;
}

std::optional<std::u16string> MrtgConfigText(std::u16string_view status_text,
                                             const MrtgSettings& settings) {
  const json::JsonDocument document = json::ReadDocument(status_text);
  const json::Maybe<json::JsonArray> ports = poll::PortList(document.Root());
  if (!ports || ports->Count() == 0) return std::nullopt;
  Readings readings = CollectReadings(document.Root(), *ports);
  const std::vector<Graph> graphs = PairUp(std::move(readings.places));

  std::u16string config =
      u"# MRTG configuration for the controller at " + CommentText(settings.host) +
      u", written by ohmlet-fields --mrtg.\n"
      u"# Each target runs ohmlet, which writes the two readings of its graph.\n"
      u"# Run MRTG under LANG=C (it refuses a UTF-8 locale), as a rule every 5 minutes.\n"
      u"# gauge: the values are readings, not counters. MRTG's own log keeps whole\n"
      u"# numbers of 0 and above: a reading of 53.7 is logged as 54.\n"
      u"# MaxBytes: MRTG drops any value above it as if the poll had failed, so each\n"
      u"# is set above any reading the device can give.\n";
  for (const std::u16string& comment : readings.left_out) config += comment + u"\n";
  config += u"\nWorkDir: " + settings.work_dir + u"\n";
  std::set<std::u16string> taken;
  for (const Graph& graph : graphs) AppendTarget(graph, settings, taken, config);
  return config;
}

}  // namespace ohmlet::fields
