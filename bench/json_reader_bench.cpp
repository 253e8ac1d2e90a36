// The JSON reader from UTF-8 bytes to a value tree, beside RapidJSON's DOM
// parse and nlohmann::json's parse of the same bytes, and beside UTF-8 to
// UTF-16 conversion alone. Ours counts the UTF-8 to UTF-16 decoding that the
// program does before it reads. Every run builds a whole tree and drops it
// again. The figure to compare is "input", in bytes of UTF-8 per second; a
// summary table at the end puts the figures of each document side by side.
// Ours and RapidJSON's are read in turns within one benchmark, so that the
// machine's other work weighs on both alike; the ratio is the median of the
// ratios of those turns, and the summary says whether each goal holds.
//
// The documents are generated here, deterministically: a status page with
// 100,000 ports (about 50 MB), a string-heavy, a number-heavy and a
// nesting-heavy document, and the status page with 1,000,000 ports, which
// shows that the cost grows linearly with the length of the text.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.h"
#include "text/utf.h"

namespace ohmlet::json {
namespace {

// A small fixed generator, so that every run reads the same documents.
class Numbers {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::uint32_t Below(std::uint32_t n) { return Next() % n; }

 private:
  std::uint64_t state_ = 0x853C49E6748FEA9Bull;
};

std::string Decimal(double value, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A controller's status page: a few system fields, then the ports, each an
// object of about twenty fields, one port to a line as the devices write it.
std::string StatusPage(int ports) {
  static const char* const kDevices[] = {"GS", "FX", "CC", "FNDC"};
  static const char* const kModes[] = {"AC USE", "DROP", "NO GR", "Charging", "Inverting"};
  Numbers numbers;
  std::string page =
      "{\"devstatus\": {\r\n\"Gateway_Type\": \"Hub\",\r\n\"Name\": \"50956\",\r\n"
      "\"Poll_time\": 1485345078,\r\n\"Sys_Batt_V\": 51.2,\r\n\"ports\": [\r\n";
  for (int port = 1; port <= ports; ++port) {
    const char* device = kDevices[numbers.Below(4)];
    page += port == 1 ? "" : ",\r\n";
    page += "{ \"Port\": " + std::to_string(port) + ", \"Dev\": \"" + device +
            "\", \"Type\": \"60Hz\", \"Inv_I\": " + std::to_string(numbers.Below(40)) +
            ", \"Chg_I\": " + std::to_string(numbers.Below(60)) +
            ", \"Buy_I\": " + std::to_string(numbers.Below(30)) +
            ", \"Sell_I\": " + std::to_string(numbers.Below(30)) +
            ", \"VAC1_in\": " + std::to_string(200 + numbers.Below(60)) +
            ", \"VAC2_in\": " + std::to_string(numbers.Below(2) * 240) +
            ", \"VAC_out\": " + std::to_string(200 + numbers.Below(60)) + ", \"AC_Input\": \"" +
            (numbers.Below(2) ? "Grid" : "Gen") +
            "\", \"Batt_V\": " + Decimal(44 + numbers.Below(160) / 10.0, 1) +
            ", \"Out_kWh\": " + Decimal(numbers.Below(100000) / 10.0, 1) +
            ", \"In_kWh\": " + Decimal(numbers.Below(100000) / 10.0, 1) +
            ", \"Buy_kW\": " + Decimal(numbers.Below(8000) / 1000.0, 3) +
            ", \"Sell_kW\": " + Decimal(numbers.Below(8000) / 1000.0, 3) +
            ", \"Charge_kW\": " + Decimal(numbers.Below(8000) / 1000.0, 3) + ", \"Mode_text\": \"" +
            kModes[numbers.Below(5)] + " since " + std::to_string(numbers.Below(24)) + ":" +
            std::to_string(10 + numbers.Below(50)) + "\"" + ", \"AC_mode\": \"" +
            kModes[numbers.Below(5)] + "\", \"INV_mode\": \"" + kModes[numbers.Below(5)] +
            "\", \"Warn\": [\"none\"], \"Error\": [\"none\"], \"Shutdown\": [\"none\"]"
            ", \"AUX\": \"disabled\", \"RELAY\": \"disabled\", \"Batt_temp\": \"###\""
            ", \"Firmware\": \"001.005.030\", \"Serial\": \"" +
            std::to_string(100000000 + numbers.Next() % 900000000) + "\" }";
  }
  page += "\r\n]}}\r\n";
  return page;
}

// Records whose strings carry most of the bytes: long texts with a few
// escapes and some non-ASCII characters.
std::string StringHeavy(int records) {
  static const char* const kWords[] = {"solar",
                                       "battery",
                                       "inverter",
                                       "charge",
                                       "grid",
                                       "voltage",
                                       "current",
                                       "\\\"quoted\\\"",
                                       "line\\nend",
                                       "caf\xC3\xA9",
                                       "\xE2\x82\xAC"
                                       "42",
                                       "tab\\tstop"};
  Numbers numbers;
  std::string document = "[\n";
  for (int record = 0; record < records; ++record) {
    document += record == 0 ? "" : ",\n";
    document += "{\"id\": \"record-" + std::to_string(record) + "\", \"title\": \"";
    for (int w = 0; w < 4; ++w) document += std::string(w ? " " : "") + kWords[numbers.Below(12)];
    document += "\", \"body\": \"";
    const int words = 30 + static_cast<int>(numbers.Below(40));
    for (int w = 0; w < words; ++w) {
      document += std::string(w ? " " : "") + kWords[numbers.Below(12)];
    }
    document +=
        "\", \"tags\": [\"a\", \"long tag name\", \"t" + std::to_string(record % 97) + "\"]}";
  }
  document += "\n]\n";
  return document;
}

// Rows of integers and doubles of every shape: signs, fractions, exponents.
std::string NumberHeavy(int rows) {
  Numbers numbers;
  std::string document = "[\n";
  for (int row = 0; row < rows; ++row) {
    document += row == 0 ? "[" : ",\n[";
    for (int column = 0; column < 16; ++column) {
      if (column) document += ", ";
      switch (numbers.Below(4)) {
        case 0:
          document += std::to_string(static_cast<std::int32_t>(numbers.Next()));
          break;
        case 1:
          document += std::to_string(numbers.Below(1000));
          break;
        case 2:
          document += Decimal((numbers.Next() / 65536.0) - 32768.0, 1 + numbers.Below(6));
          break;
        default:
          document += Decimal(1 + numbers.Below(9000) / 1000.0, 3) + "e" +
                      std::to_string(static_cast<int>(numbers.Below(40)) - 20);
          break;
      }
    }
    document += "]";
  }
  document += "\n]\n";
  return document;
}

// Records of containers nested a few dozen deep, each level an object of one
// or two members or an array of a few elements, the innermost an empty
// container or a literal: the brackets, not the values, carry the cost.
std::string NestingHeavy(int records) {
  static const char* const kLeaves[] = {"[]", "{}", "null", "true", "0"};
  Numbers numbers;
  std::string document = "[\n";
  std::string closing;
  for (int record = 0; record < records; ++record) {
    document += record == 0 ? "" : ",\n";
    closing.clear();
    const int depth = 8 + static_cast<int>(numbers.Below(40));
    for (int level = 0; level < depth; ++level) {
      switch (numbers.Below(3)) {
        case 0:
          document += "{\"n\":";
          closing += '}';
          break;
        case 1:
          document += "{\"id\":" + std::to_string(level) + ",\"next\":";
          closing += '}';
          break;
        default:
          document += numbers.Below(2) ? "[false," : "[";
          closing += ']';
          break;
      }
    }
    document += kLeaves[numbers.Below(5)];
    document.append(closing.rbegin(), closing.rend());
  }
  document += "\n]\n";
  return document;
}

// The name of the benchmarks that read with ours and RapidJSON's in turns.
constexpr std::string_view kPairPrefix = "ohmlet vs RapidJSON/";

enum DocumentId { kStatusPage, kStrings, kNumbers, kNesting, kLargeStatusPage };

const char* DocumentName(DocumentId id) {
  static const char* const kNames[] = {"status_page", "strings", "numbers", "nesting",
                                       "status_page_x10"};
  return kNames[id];
}

// Each document is made when a benchmark first needs it.
const std::string& DocumentBytes(DocumentId id) {
  switch (id) {
    case kStatusPage: {
      static const std::string kBytes = StatusPage(100'000);
      return kBytes;
    }
    case kStrings: {
      static const std::string kBytes = StringHeavy(60'000);
      return kBytes;
    }
    case kNumbers: {
      static const std::string kBytes = NumberHeavy(200'000);
      return kBytes;
    }
    case kNesting: {
      static const std::string kBytes = NestingHeavy(100'000);
      return kBytes;
    }
    case kLargeStatusPage:
      break;
  }
  // Ten times the status page, for the linear cost: both sizes lie far
  // beyond the processor's caches.
  static const std::string kBytes = StatusPage(1'000'000);
  return kBytes;
}

void Label(benchmark::State& state, const std::string& bytes) {
  state.counters["input"] = benchmark::Counter(static_cast<double>(bytes.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

// One read of ours, bytes to tree, and one of RapidJSON's, each timed; both
// check that the document read without a problem.
double SecondsOfOhmlet(const std::string& bytes, bool& ok) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  {
    const std::u16string text = text::DecodeUtf8(bytes);
    const JsonDocument document = ReadDocument(text);
    benchmark::DoNotOptimize(document.Root());
    ok = ok && document.Errors().empty() && document.Root().kind() != Kind::kEmpty;
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double SecondsOfRapidJson(const std::string& bytes, bool& ok) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  {
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(document);
    ok = ok && !document.HasParseError();
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ours and RapidJSON's in turns, the one first and then the other, so that
// neither always runs on the caches or the memory the other left. Counters:
// the median seconds of each and the median of the turns' ratios (theirs
// over ours: above 1 when ours is faster).
void BM_Pair(benchmark::State& state, DocumentId id) {
  const std::string& bytes = DocumentBytes(id);
  bool ok = true;
  // Once each first, so that neither pays for memory the process has yet to
  // get from the system.
  SecondsOfOhmlet(bytes, ok);
  SecondsOfRapidJson(bytes, ok);
  std::vector<double> ours;
  std::vector<double> theirs;
  std::vector<double> ratios;
  for (auto _ : state) {
    const bool ours_first = ours.size() % 2 == 0;
    const double first = ours_first ? SecondsOfOhmlet(bytes, ok) : SecondsOfRapidJson(bytes, ok);
    const double second = ours_first ? SecondsOfRapidJson(bytes, ok) : SecondsOfOhmlet(bytes, ok);
    ours.push_back(ours_first ? first : second);
    theirs.push_back(ours_first ? second : first);
    ratios.push_back(theirs.back() / ours.back());
  }
  if (!ok) state.SkipWithError("document did not read");
  const auto median = [](std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0.0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  };
  state.counters["ohmlet_s"] = median(ours);
  state.counters["RapidJSON_s"] = median(theirs);
  state.counters["ratio"] = median(ratios);
}

void BM_Nlohmann(benchmark::State& state, DocumentId id) {
  const std::string& bytes = DocumentBytes(id);
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(document);
  }
  Label(state, bytes);
}

// The linear cost: the status page and the one ten times as large, read in
// turns within each iteration (five of the page, the large one, five of the
// page), so that the machine's other work weighs on both alike. The counter
// "time_ratio" is the large page's time over the page's.
void BM_OhmletLinearCost(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::string& page = DocumentBytes(kStatusPage);
  const std::string& large = DocumentBytes(kLargeStatusPage);
  const auto read = [](const std::string& bytes) {
    const Clock::time_point start = Clock::now();
    {
      const std::u16string text = text::DecodeUtf8(bytes);
      const JsonDocument document = ReadDocument(text);
      benchmark::DoNotOptimize(document.Root());
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  // Once each first, so that neither pays for memory the process has yet to
  // get from the system.
  read(large);
  read(page);
  double page_seconds = 0;
  double large_seconds = 0;
  int pages = 0;
  for (auto _ : state) {
    for (int k = 0; k < 5; ++k, ++pages) page_seconds += read(page);
    large_seconds += read(large);
    for (int k = 0; k < 5; ++k, ++pages) page_seconds += read(page);
  }
  const double large_reads = static_cast<double>(state.iterations());
  state.counters["time_ratio"] = (large_seconds / large_reads) / (page_seconds / pages);
  state.counters["byte_ratio"] =
      static_cast<double>(large.size()) / static_cast<double>(page.size());
}

// The decoding that ours counts, alone.
void BM_DecodeUtf8(benchmark::State& state, DocumentId id) {
  const std::string& bytes = DocumentBytes(id);
  for (auto _ : state) {
    const std::u16string text = text::DecodeUtf8(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  Label(state, bytes);
}

// A plain conversion loop, one character at a time without a fast path and
// without checks (the documents are valid UTF-8): the floor under any reader
// that must turn these bytes into 16-bit text.
std::u16string PlainUtf8To16(std::string_view bytes) {
  std::u16string out(bytes.size(), u'\0');
  char16_t* next = out.data();
  const auto* byte = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* const end = byte + bytes.size();
  while (byte < end) {
    const unsigned lead = *byte++;
    if (lead < 0x80) {
      *next++ = static_cast<char16_t>(lead);
    } else if (lead < 0xE0) {
      *next++ = static_cast<char16_t>(((lead & 0x1F) << 6) | (byte[0] & 0x3F));
      byte += 1;
    } else if (lead < 0xF0) {
      *next++ =
          static_cast<char16_t>(((lead & 0x0F) << 12) | ((byte[0] & 0x3F) << 6) | (byte[1] & 0x3F));
      byte += 2;
    } else {
      const char32_t code = (((lead & 0x07) << 18) | ((byte[0] & 0x3F) << 12) |
                             ((byte[1] & 0x3F) << 6) | (byte[2] & 0x3F)) -
                            0x10000;
      *next++ = static_cast<char16_t>(0xD800 + (code >> 10));
      *next++ = static_cast<char16_t>(0xDC00 + (code & 0x3FF));
      byte += 3;
    }
  }
  out.resize(static_cast<std::size_t>(next - out.data()));
  return out;
}

void BM_PlainUtf8To16(benchmark::State& state, DocumentId id) {
  const std::string& bytes = DocumentBytes(id);
  for (auto _ : state) {
    const std::u16string text = PlainUtf8To16(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  Label(state, bytes);
}

// The usual console table, then one line per document with the figures of
// every reader side by side.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const auto ratio = run.counters.find("time_ratio");
      if (ratio != run.counters.end()) {
        linear_time_ratio_ = ratio->second.value;
        linear_byte_ratio_ = run.counters.at("byte_ratio").value;
        continue;
      }
      const auto pair_ratio = run.counters.find("ratio");
      if (pair_ratio != run.counters.end()) {
        // "ohmlet vs RapidJSON/<document>": both readers' figures and the ratio.
        const std::string document = run.run_name.function_name.substr(kPairPrefix.size());
        seconds_["ohmlet/" + document] = run.counters.at("ohmlet_s").value;
        seconds_["RapidJSON/" + document] = run.counters.at("RapidJSON_s").value;
        ratios_[document] = pair_ratio->second.value;
        continue;
      }
      if (run.run_type == Run::RT_Iteration) {
        seconds_[run.run_name.function_name] = run.real_accumulated_time / run.iterations;
      }
    }
  }

  void PrintSummary() const {
    static const char* const kReaders[] = {"ohmlet", "RapidJSON", "nlohmann", "plain UTF-8 to 16",
                                           "ohmlet UTF-8 to 16"};
    std::printf(
        "\nBytes to tree, MB/s of UTF-8 input (ohmlet counts its UTF-8 to UTF-16 decoding)\n");
    std::printf("%-12s %7s", "document", "MB");
    for (const char* reader : kReaders) std::printf(" %19s", reader);
    std::printf(" %18s\n", "ohmlet / RapidJSON");
    for (const DocumentId id : {kStatusPage, kStrings, kNumbers, kNesting}) {
      const double megabytes = static_cast<double>(DocumentBytes(id).size()) / 1e6;
      std::printf("%-12s %7.1f", DocumentName(id), megabytes);
      for (const char* reader : kReaders) {
        const double seconds = Seconds(reader, id);
        if (seconds > 0) {
          std::printf(" %19.0f", megabytes / seconds);
        } else {
          std::printf(" %19s", "-");
        }
      }
      const auto ratio = ratios_.find(DocumentName(id));
      if (ratio != ratios_.end()) std::printf(" %17.2fx", ratio->second);
      std::printf("\n");
    }
    // The goals: bytes to tree at least this many times RapidJSON's speed.
    static const struct {
      DocumentId id;
      double at_least;
    } kGoals[] = {{kStatusPage, 1.25}, {kStrings, 1.25}, {kNumbers, 1.0}, {kNesting, 1.0}};
    std::printf("\nGoals (ratio of the same run, reading in turns):\n");
    for (const auto& goal : kGoals) {
      const auto ratio = ratios_.find(DocumentName(goal.id));
      if (ratio == ratios_.end()) continue;
      std::printf("  %-12s >= %.2fx RapidJSON: %-14s (%.2fx)\n", DocumentName(goal.id),
                  goal.at_least, ratio->second >= goal.at_least ? "holds" : "does NOT hold",
                  ratio->second);
    }
    if (linear_time_ratio_ > 0) {
      std::printf(
          "\nLinear cost: ohmlet reads the status page of 1,000,000 ports in %.2fx the time of "
          "the one of 100,000 ports, for %.2fx the bytes (read in turns)\n",
          linear_time_ratio_, linear_byte_ratio_);
    }
  }

 private:
  double Seconds(const std::string& reader, DocumentId id) const {
    const auto found = seconds_.find(reader + "/" + DocumentName(id));
    return found == seconds_.end() ? 0 : found->second;
  }

  std::map<std::string, double> seconds_;
  std::map<std::string, double> ratios_;
  double linear_time_ratio_ = 0;
  double linear_byte_ratio_ = 0;
};

void RegisterAll() {
  benchmark::RegisterBenchmark("ohmlet/linear_cost", BM_OhmletLinearCost)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(2);
  for (const DocumentId id : {kStatusPage, kStrings, kNumbers, kNesting}) {
    const std::string name = std::string(kPairPrefix) + DocumentName(id);
    benchmark::RegisterBenchmark(name.c_str(), BM_Pair, id)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(11);
  }
  using Function = void (*)(benchmark::State&, DocumentId);
  const struct {
    const char* reader;
    Function function;
  } readers[] = {
      {"nlohmann", BM_Nlohmann},
      {"plain UTF-8 to 16", BM_PlainUtf8To16},
      {"ohmlet UTF-8 to 16", BM_DecodeUtf8},
  };
  for (const auto& reader : readers) {
    for (const DocumentId id : {kStatusPage, kStrings, kNumbers, kNesting}) {
      const std::string name = std::string(reader.reader) + "/" + DocumentName(id);
      benchmark::RegisterBenchmark(name.c_str(), reader.function, id)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace
}  // namespace ohmlet::json

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ohmlet::json::RegisterAll();
  ohmlet::json::SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
