// The JSON reader from UTF-8 bytes to a value tree, beside RapidJSON's DOM
// parse and nlohmann::json's parse of the same bytes. Ours counts the UTF-8 to
// UTF-16 decoding that the program does before it reads. Every run builds a
// whole tree and drops it again. The figure to compare is "input", in bytes
// of UTF-8 per second.
//
// The documents are generated here, deterministically: a status page with
// 100,000 ports (about 50 MB), a string-heavy and a number-heavy document.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "text/utf.h"

namespace ohmlet::JSON {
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

const std::string& Document(int which) {
  static const std::string kStatusPage = StatusPage(100'000);
  static const std::string kStrings = StringHeavy(60'000);
  static const std::string kNumbers = NumberHeavy(200'000);
  switch (which) {
    case 0:
      return kStatusPage;
    case 1:
      return kStrings;
    default:
      return kNumbers;
  }
}

const char* DocumentName(int which) {
  static const char* const kNames[] = {"status_page", "strings", "numbers"};
  return kNames[which];
}

void Label(benchmark::State& state, const std::string& bytes) {
  state.SetLabel(std::string(DocumentName(static_cast<int>(state.range(0)))) + ", " +
                 Decimal(bytes.size() / 1e6, 1) + " MB");
  state.counters["input"] = benchmark::Counter(static_cast<double>(bytes.size()),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Ohmlet(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<int>(state.range(0)));
  {
    const std::u16string text = text::DecodeUtf8(bytes);
    const JsonDocument check = ReadDocument(text);
    if (!check.Errors().empty() || check.Root().kind() == Kind::kEmpty) {
      state.SkipWithError("document did not read");
    }
  }
  for (auto _ : state) {
    const std::u16string text = text::DecodeUtf8(bytes);
    const JsonDocument document = ReadDocument(text);
    benchmark::DoNotOptimize(document.Root());
  }
  Label(state, bytes);
}

void BM_RapidJson(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    rapidjson::Document document;
    document.Parse(bytes.data(), bytes.size());
    if (document.HasParseError()) state.SkipWithError("document did not parse");
    benchmark::DoNotOptimize(document);
  }
  Label(state, bytes);
}

void BM_Nlohmann(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    nlohmann::json document = nlohmann::json::parse(bytes);
    benchmark::DoNotOptimize(document);
  }
  Label(state, bytes);
}

// The decoding alone, the floor under ours.
void BM_DecodeUtf8(benchmark::State& state) {
  const std::string& bytes = Document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    const std::u16string text = text::DecodeUtf8(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  Label(state, bytes);
}

BENCHMARK(BM_Ohmlet)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJson)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nlohmann)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeUtf8)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ohmlet::JSON

BENCHMARK_MAIN();
