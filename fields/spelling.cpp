// Names on the page that a person may have meant: the spell-checker of the
// values section, over the keys of the ports as the reader read them.
#include <algorithm>

#include "fields/explain_parts.h"
#include "text/ascii.h"

namespace ohmlet::fields::detail {
namespace {

// The edit distance (insertions, deletions, substitutions, ASCII letter case
// ignored), given up as soon as it must exceed `limit`: limit + 1 then.
std::size_t EditDistance(std::u16string_view a, std::u16string_view b, std::size_t limit) {
  if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t cost = text::AsciiLower(a[i - 1]) == text::AsciiLower(b[j - 1]) ? 0 : 1;
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + cost});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (best > limit) return limit + 1;
  }
  return row[b.size()];
}

}  // namespace

std::vector<std::u16string> Suggestions(std::u16string_view name, const json::JsonArray& ports) {
  constexpr std::size_t kLongestCompared = 64;
  struct Candidate {
    std::size_t distance;
    std::u16string key;
  };
  std::vector<Candidate> candidates;
  if (name.size() > kLongestCompared) return {};
  const std::size_t limit = name.size() <= 3 ? 1 : 2;
  for (const json::JsonValue& port : ports) {
    const json::Maybe<json::JsonObject> fields = port.AsObject();
    if (!fields) continue;
    for (const json::JsonMember& field : *fields) {
      const std::u16string_view key = field.key();
      if (key == name || key.size() > kLongestCompared) continue;
      const bool seen = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const Candidate& c) { return c.key == key; });
      if (seen) continue;
      // Letter case alone ranks before any change of letters.
      if (text::EqualIgnoringAsciiCase(key, name)) {
        candidates.push_back({0, std::u16string(key)});
      } else if (const std::size_t d = EditDistance(name, key, limit); d <= limit) {
        candidates.push_back({d, std::u16string(key)});
      }
    }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.distance < b.distance; });
  // A name that differs only in letter case is the likely one; near
  // spellings beside it would only blur that.
  if (!candidates.empty() && candidates.front().distance == 0) {
    std::erase_if(candidates, [](const Candidate& c) { return c.distance != 0; });
  }
  std::vector<std::u16string> keys;
  for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
    keys.push_back(std::move(candidates[i].key));
  }
  return keys;
}

}  // namespace ohmlet::fields::detail
