// Peak memory of whole runs of ohmlet, each a process fetching a large page
// from the simulator and writing its report, as a grapher would run it. The
// figure is the ohmlet process's peak resident set as the system counts it
// (its rusage), for status pages of 1, 10 and 50 MB and, for every shape,
// one just under the 64 MiB limit of a poll's body. A child's figure counts
// what this process held when it forked the child, so the pages are made
// and dropped before the runs, and make bench runs this benchmark with the
// allocator's own settings, which give freed memory back. Counters:
//   page_MB        the page's size
//   peak_MB        the run's peak resident memory
//   per_page_byte  (peak - the peak of a run on an empty ports list) / page
//                  bytes: what each byte of the page costs at the peak
// The memory grows linearly when per_page_byte stays the same from size to
// size. The status pages are those of a large site (tests/support/
// large_page.h), also sent chunked and gzip-coded. Denser shapes show what a
// page costs that is all numbers, all empty or tiny containers, or all tiny
// members, the most tree per byte of text there is; deeply nested
// containers; short strings, strings of escapes and long strings, the
// text's own share. A summary at the end puts each shape's figure beside its
// goal (goal_per_byte) and says whether the goal holds.
// The last rows are replies that never end a chunk size line, a chunk
// extension or a trailer: each run must end at the bound on such metadata,
// its peak a few MB at most above the base (above_base_MB), in well under a
// second (run_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/large_page.h"
#include "tests/support/raw_replies.h"
#include "tests/support/scripted_server.h"

namespace ohmlet {
namespace {

using testing::BackgroundChild;
using testing::ChildResult;

constexpr double kMB = 1e6;

// The largest body a poll takes, and the argument that asks for a page just
// under it.
constexpr std::size_t kPollBodyLimit = std::size_t{64} << 20;
constexpr int kAtLimit = 64;

// The page size a run asks for: state.range(0) MB, or just under the limit.
std::size_t PageBytes(const benchmark::State& state) {
  return state.range(0) == kAtLimit ? kPollBodyLimit - 64
                                    : static_cast<std::size_t>(state.range(0) * kMB);
}

// One run of a page just under the limit.
void AtTheLimitOnce(benchmark::internal::Benchmark* run) {
  run->Arg(kAtLimit)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

// A ports list of `unit` as often as fits a page of at most `bytes`, then
// the port with Buy_I 7 that every dense shape ends in.
std::string RepeatedPorts(std::string_view unit, std::size_t bytes) {
  const std::string head = R"({"devstatus":{"ports":[)";
  const std::string tail = R"({"Buy_I":7}]}})";
  std::string page = head;
  const std::size_t count = (bytes - head.size() - tail.size()) / unit.size();
  page.reserve(head.size() + count * unit.size() + tail.size());
  for (std::size_t i = 0; i < count; ++i) page += unit;
  return page + tail;
}

// A page in a file of its own, served by the simulator for as long as it
// lives.
class ServedPage {
 public:
  explicit ServedPage(const std::string& page, const std::vector<std::string>& options = {})
      : path_(std::filesystem::temp_directory_path() /
              ("ohmlet-bench-page-" + std::to_string(std::random_device{}()))),
        size_(page.size()) {
    std::ofstream(path_, std::ios::binary) << page;
    std::vector<std::string> argv{OHMLET_SIM, "--port", "0", "--page", path_.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    server_ = std::make_unique<BackgroundChild>(argv);
    const std::optional<std::string> port = server_->ReadLine(std::chrono::seconds(30));
    if (!port || port->empty()) throw std::runtime_error("the simulator did not start");
    host_ = "127.0.0.1:" + *port;
  }
  ~ServedPage() {
    server_.reset();
    std::filesystem::remove(path_);
  }
  ServedPage(const ServedPage&) = delete;
  ServedPage& operator=(const ServedPage&) = delete;

  std::size_t size() const { return size_; }

  // One run of ohmlet against the page, with the allocator's own settings
  // (make bench tunes them for the benchmarks of its own process).
  ChildResult Poll(const std::string& field1, const std::string& field2) const {
    testing::ChildOptions options;
    options.environment = {"GLIBC_TUNABLES="};
    return testing::RunChild({OHMLET_BINARY, host_, field1, field2, "a while", "MATE3"}, options);
  }

 private:
  std::filesystem::path path_;
  std::size_t size_;
  std::unique_ptr<BackgroundChild> server_;
  std::string host_;
};

// The peak of a run that reads next to nothing: the program's own.
std::int64_t BasePeak() {
  static const std::int64_t peak = [] {
    const ServedPage page(R"({"devstatus":{"ports":[]}})");
    return page.Poll("Buy_I", "Sell_I").peak_memory_bytes;
  }();
  return peak;
}

// The most a byte of the page may cost at the peak: a status page less than
// the denser shapes.
constexpr double kStatusPageGoal = 5;
constexpr double kDenseShapeGoal = 8;

void MeasurePeaks(benchmark::State& state, const ServedPage& page, const std::string& field1,
                  const std::string& field2, const std::string& report, double goal) {
  const std::int64_t base = BasePeak();
  std::int64_t peak = 0;
  for (auto _ : state) {
    const ChildResult result = page.Poll(field1, field2);
    if (result.stdout_bytes != report) {
      state.SkipWithError(("unexpected report: " + result.stdout_bytes.substr(0, 60)).c_str());
      return;
    }
    peak = std::max(peak, result.peak_memory_bytes);
  }
  state.counters["page_MB"] = static_cast<double>(page.size()) / kMB;
  state.counters["peak_MB"] = static_cast<double>(peak) / kMB;
  state.counters["per_page_byte"] =
      static_cast<double>(peak - base) / static_cast<double>(page.size());
  state.counters["base_MB"] = static_cast<double>(base) / kMB;
  state.counters["goal_per_byte"] = goal;
  // Bytes of the page per second of a whole run, fetch to report.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// The dense shapes all end in a port with Buy_I 7 and are held to the same
// goal.
void MeasureDenseShape(benchmark::State& state, const ServedPage& page) {
  MeasurePeaks(state, page, "Buy_I", "Sell_I", "7\r\n0\r\na while\r\nMATE3\r\n", kDenseShapeGoal);
}

// The status page of a large site, as the simulator sends it with
// `options`.
void MeasureStatusPage(benchmark::State& state, const std::vector<std::string>& options) {
  // The page's last port takes it a few hundred bytes past the size asked.
  const ServedPage page(testing::LargeStatusPage(PageBytes(state) - 2048,
                                                 R"("Total_kWh": 1234.5, "Site": "far end")"),
                        options);
  MeasurePeaks(state, page, "Total_kWh", "Site", "1234.5\r\nfar end\r\na while\r\nMATE3\r\n",
               kStatusPageGoal);
}

void BM_StatusPage(benchmark::State& state) { MeasureStatusPage(state, {}); }
BENCHMARK(BM_StatusPage)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(kAtLimit)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Without a length the body grows as it comes; gzip-coded, as it is decoded.
void BM_StatusPageCoded(benchmark::State& state, const std::vector<std::string>& options) {
  MeasureStatusPage(state, options);
}
BENCHMARK_CAPTURE(BM_StatusPageCoded, chunked, std::vector<std::string>{"--chunked"})
    ->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_StatusPageCoded, gzip, std::vector<std::string>{"--content-encoding", "gzip"})
    ->Apply(AtTheLimitOnce);

// A ports list of one-digit numbers: two bytes of text to each value; sent
// as it stands, chunked, and gzip-coded.
void BM_AllNumbers(benchmark::State& state, const std::vector<std::string>& options) {
  const ServedPage page(RepeatedPorts("1,", PageBytes(state)), options);
  MeasureDenseShape(state, page);
}
BENCHMARK_CAPTURE(BM_AllNumbers, plain, std::vector<std::string>{})
    ->Arg(10)
    ->Arg(50)
    ->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_AllNumbers, chunked, std::vector<std::string>{"--chunked"})
    ->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_AllNumbers, gzip, std::vector<std::string>{"--content-encoding", "gzip"})
    ->Apply(AtTheLimitOnce);

// The printable ASCII characters an unquoted key is made of that no
// quote, bracket, separator, filler, comment mark or number run takes: some
// 80 keys of one byte.
std::string KeyCharacters() {
  std::string characters;
  for (char c = '!'; c <= '~'; ++c) {
    if (std::string_view("\"'\\:,[]{}()/*+-.0123456789eE").find(c) == std::string_view::npos) {
      characters += c;
    }
  }
  return characters;
}

// A ports list of one small piece over and over, just under the limit: the
// densest trees and the text's own share, shape by shape. Keys go unquoted
// and commas are left out where the reader allows it, since both make the
// text shorter for the same tree.
void BM_Repeated(benchmark::State& state, const std::string& unit) {
  const ServedPage page(RepeatedPorts(unit, PageBytes(state)));
  MeasureDenseShape(state, page);
}
// A port of every one-character key there is, each member three bytes: the
// most members and hash index per byte.
std::string OneCharacterMembers() {
  std::string port = "{";
  for (const char c : KeyCharacters()) {
    port += c;
    port += ":1";
  }
  return port + "}";
}

// A string of three million escapes.
std::string LongEscapes() {
  std::string text = "\"";
  for (int i = 0; i < 3'000'000; ++i) text += "\\n";
  return text + "\",";
}

// `open` a thousand times, `inner`, then `close` as often.
std::string Nested(std::string_view open, std::string_view inner, std::string_view close) {
  constexpr int kLevels = 1000;
  std::string nested;
  for (int level = 0; level < kLevels; ++level) nested += open;
  nested += inner;
  for (int level = 0; level < kLevels; ++level) nested += close;
  return nested;
}

BENCHMARK_CAPTURE(BM_Repeated, numbers_no_commas, std::string("1 "))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, doubles, std::string("1.5,"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, empty_arrays, std::string("[],"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, empty_arrays_no_commas, std::string("[]"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, empty_objects_no_commas, std::string("{}"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, one_element_arrays, std::string("[1]"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, one_member_objects, std::string("{a:1}"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, empty_key_objects, std::string("{:1}"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, one_character_members, OneCharacterMembers())->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, nested_arrays, Nested("[", "", "]"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, nested_empty_keys, Nested("{:", "1", "}"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, short_strings, std::string(R"("a",)"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, escapes, std::string(R"("\n",)"))->Apply(AtTheLimitOnce);
BENCHMARK_CAPTURE(BM_Repeated, long_escapes, LongEscapes())->Apply(AtTheLimitOnce);

// One port of tiny members: "a1":1, about eight bytes to each.
void BM_TinyMembers(benchmark::State& state) {
  // Room for the last piece and the end of the page.
  const std::size_t target = PageBytes(state) - 16 * 1024;
  const ServedPage page([&] {
    std::string port = "{";
    port.reserve(target + 64);
    for (std::size_t i = 0; port.size() < target; ++i) {
      port += '"';
      port += std::to_string(i);
      port += "\":1,";
    }
    return R"({"devstatus":{"ports":[)" + port + R"("Buy_I":7}]}})";
  }());
  MeasureDenseShape(state, page);
}
BENCHMARK(BM_TinyMembers)->Arg(10)->Arg(50)->Apply(AtTheLimitOnce);

// One port of members as short as distinct keys can be: four characters
// unquoted, each of some 80, then ":1" and a blank, seven bytes to each.
void BM_DenseMembers(benchmark::State& state) {
  const std::string alphabet = KeyCharacters();
  const std::size_t target = PageBytes(state) - 16 * 1024;
  const ServedPage page([&] {
    std::string port = R"({"devstatus":{"ports":[{)";
    port.reserve(target + 64);
    for (std::size_t i = 0; port.size() < target; ++i) {
      for (std::size_t k = i, n = 0; n < 4; ++n, k /= alphabet.size()) {
        port += alphabet[k % alphabet.size()];
      }
      port += ":1 ";
    }
    return port + R"("Buy_I":7}]}})";
  }());
  MeasureDenseShape(state, page);
}
BENCHMARK(BM_DenseMembers)->Apply(AtTheLimitOnce);

// Ports nested deep: each an object holding an object, and so on, 1000
// levels down, "n" the one key at every level and 1 at the bottom.
void BM_DeepNesting(benchmark::State& state) {
  // Room for the last piece and the end of the page.
  const std::size_t target = PageBytes(state) - 16 * 1024;
  constexpr int kLevels = 1000;
  std::string port;
  for (int level = 0; level < kLevels; ++level) port += "{\"n\":";
  port += '1';
  port.append(kLevels, '}');
  const ServedPage page([&] {
    std::string ports;
    ports.reserve(target + port.size() + 64);
    while (ports.size() < target) ports += port + ",";
    return R"({"devstatus":{"ports":[)" + ports + R"({"Buy_I":7}]}})";
  }());
  MeasureDenseShape(state, page);
}
BENCHMARK(BM_DeepNesting)->Arg(10)->Arg(50)->Apply(AtTheLimitOnce);

// Ports of a few members whose strings are long: 4,000 characters of text,
// a few of them escapes, to each.
void BM_LongStrings(benchmark::State& state) {
  // Room for the last piece and the end of the page.
  const std::size_t target = PageBytes(state) - 16 * 1024;
  std::string text;
  while (text.size() < 4000) text += "a long reading of the log, line after line \\n";
  const std::string port =
      R"({"Port": 1, "Log": ")" + text + R"(", "Note": ")" + text.substr(0, 1000) + "\"},";
  const ServedPage page([&] {
    std::string ports;
    ports.reserve(target + port.size() + 64);
    while (ports.size() < target) ports += port;
    return R"({"devstatus":{"ports":[)" + ports + R"({"Buy_I":7}]}})";
  }());
  MeasureDenseShape(state, page);
}
BENCHMARK(BM_LongStrings)->Arg(10)->Arg(50)->Apply(AtTheLimitOnce);

// The usual console table, then one line per shape and size: the peak per
// page byte beside its goal.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto goal = run.counters.find("goal_per_byte");
      if (run.error_occurred || goal == run.counters.end()) continue;
      lines_.push_back({run.run_name.function_name + "/" + run.run_name.args,
                        run.counters.at("page_MB").value, run.counters.at("per_page_byte").value,
                        goal->second.value});
    }
  }

  void PrintSummary() const {
    std::printf("\nPeak memory per page byte (peak above the base, over the page's bytes)\n");
    std::printf("%-40s %8s %14s %6s\n", "shape", "page MB", "per page byte", "goal");
    bool all = true;
    for (const Line& line : lines_) {
      const bool holds = line.per_page_byte <= line.goal;
      all = all && holds;
      std::printf("%-40s %8.1f %14.2f %6.1f  %s\n", line.shape.c_str(), line.page_MB,
                  line.per_page_byte, line.goal, holds ? "holds" : "does NOT hold");
    }
    std::printf("Goal on every shape: %s\n", all ? "holds" : "does NOT hold");
  }

 private:
  struct Line {
    std::string shape;
    double page_MB;
    double per_page_byte;
    double goal;
  };
  std::vector<Line> lines_;
};

// Replies whose chunk metadata never ends: the run ends silently at the
// bound, its memory close to the base.
void BM_EndlessChunkMetadata(benchmark::State& state) {
  const testing::EndlessReply endless =
      testing::EndlessChunkMetadata()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(endless.what);
  const testing::ScriptedServer server(endless.start, endless.repeat);
  const std::int64_t base = BasePeak();
  std::int64_t peak = 0;
  std::chrono::milliseconds longest{0};
  for (auto _ : state) {
    testing::ChildOptions options;
    options.environment = {"GLIBC_TUNABLES="};
    const ChildResult result = testing::RunChild(
        {OHMLET_BINARY, server.host(), "Buy_I", "Sell_I", "a while", "MATE3"}, options);
    if (!result.stdout_bytes.empty() || result.exit_code != 0) {
      state.SkipWithError("the run did not end silently");
      return;
    }
    peak = std::max(peak, result.peak_memory_bytes);
    longest = std::max(longest, result.elapsed);
  }
  state.counters["peak_MB"] = static_cast<double>(peak) / kMB;
  state.counters["base_MB"] = static_cast<double>(base) / kMB;
  state.counters["above_base_MB"] = static_cast<double>(peak - base) / kMB;
  state.counters["run_ms"] = static_cast<double>(longest.count());
}
BENCHMARK(BM_EndlessChunkMetadata)
    ->DenseRange(0, static_cast<int>(testing::EndlessChunkMetadata().size()) - 1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
}  // namespace ohmlet

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  ohmlet::GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintSummary();
  benchmark::Shutdown();
  return 0;
}
