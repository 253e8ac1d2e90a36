// The routing of a request and the answers that need no scrape.
#include "exporter/router.h"

#include <utility>

#include "exporter/query.h"
#include "exporter/target.h"

namespace ohmlet::exporter {
namespace {

// Decides what becomes of a request without touching the network. Route looks at the path, then
// the query, then the target against the allow list, and counts the request under one handler on
// the way. A Routed whose answer is set is finished; one without an answer asks the caller to
// scrape its host. Refusals and the exporter's own counters go out as ready text, while scraped
// families can be kept as data together with their memory charge.
constexpr std::string_view kIndexPage = R"(<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>ohmlet-exporter</title></head>
<body>
<h1>ohmlet-exporter</h1>
<p>Scrape a controller: <a href="/metrics?target=192.168.1.50">/metrics?target=192.168.1.50</a>
(HOST or HOST:PORT, as ohmlet's first argument).</p>
<p>The exporter's own counters: <a href="/metrics">/metrics</a>.</p>
</body>
</html>
)";

Routed Now(Answer answer) {
  Routed routed;
  routed.answer = std::move(answer);
  return routed;
}

}  // namespace

Answer PlainAnswer(int status, std::string text) {
  Answer answer;
  answer.status = status;
  answer.text = std::move(text);
  return answer;
}

Answer ExpositionAnswer(std::span<const Family> families) {
  Answer answer;
  answer.content_type = kExpositionContentType;
  answer.text = ExpositionText(families);
  return answer;
}

Answer ExpositionAnswer(std::vector<Family> families, MemoryCharge charge) {
  Answer answer;
  answer.content_type = kExpositionContentType;
  // The size has to be taken before the next line moves the vector away.
  answer.families_size = ExpositionSize(families);
  answer.families = std::make_shared<const std::vector<Family>>(std::move(families));
  answer.charge = std::move(charge);
  return answer;
}

Routed Route(const Request& request, const Options& options, Counters& counters,
             std::size_t memory_in_use) {
  // A target without '?' is all path, and "/metrics?" has an empty query, so both forms of
  // "/metrics" lead to the exporter's own counters.
  const std::size_t question = request.target.find('?');
  const std::string_view path = request.target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : request.target.substr(question + 1);
  if (path == "/") {
    counters.Count(Handler::kIndex);
    Answer index = PlainAnswer(200, std::string(kIndexPage));
    index.content_type = "text/html; charset=utf-8";
    return Now(std::move(index));
  }
  if (path != "/metrics") {
    counters.Count(Handler::kOther);
    return Now(PlainAnswer(404, "not found; try /metrics?target=HOST\n"));
  }
  const MetricsRequest asked = ReadMetricsQuery(query);
  if (asked.kind == MetricsRequest::Kind::kSelf) {
    // Counted before the families are built, so that the page can include this very request.
    counters.Count(Handler::kSelf);
    return Now(ExpositionAnswer(SelfFamilies(counters, memory_in_use)));
  }
  // A refused target counts as a scrape too, and its cause is added below.
  counters.Count(Handler::kScrape);
  if (asked.kind == MetricsRequest::Kind::kBadTarget) {
    counters.Fail(Cause::kBadTarget);
    return Now(PlainAnswer(400, "give one target=HOST[:PORT]\n"));
  }
  TargetVerdict verdict = JudgeTarget(asked.target, options.allow);
  if (verdict.kind == TargetVerdict::Kind::kBadTarget) {
    counters.Fail(Cause::kBadTarget);
    return Now(PlainAnswer(400, "the target is no host or host:port that ohmlet would fetch\n"));
  }
  if (verdict.kind == TargetVerdict::Kind::kForbidden) {
    counters.Fail(Cause::kForbidden);
    return Now(PlainAnswer(403, "this target is not in the exporter's --allow list\n"));
  }
  Routed scrape;
  scrape.host = std::move(verdict.host);
  // Copied into a string, because the request holds only a view of the header.
  scrape.scrape_timeout = request.scrape_timeout;
  return scrape;
}

}  // namespace ohmlet::exporter
