// The fetch section of an explanation: the URL asked for, and the reply or
// the cause of the failure, with the bounds the poll runs within.
#include "fields/explain_parts.h"
#include "poll/fetch.h"
#include "text/charset.h"

namespace ohmlet::fields::detail {
namespace {

// Gives a whole number of seconds as seconds and any other bound in milliseconds, so nothing is
// rounded: 5000 ms reads "5 s", 1500 ms reads "1500 ms".
std::u16string Seconds(std::chrono::milliseconds bound) {
  const auto ms = bound.count();
  if (ms % 1000 == 0) return Decimal(std::int64_t{ms / 1000}) + u" s";
  return Decimal(std::int64_t{ms}) + u" ms";
}

// Why a host text makes no URL, in words, from the fetch's own check.
std::u16string WhyNoUrl(std::u16string_view host) {
  // The fault carries a character and a URL fault. The character is tried first, because its
  // message can name the offending character; any character but these four falls through to the
  // URL fault below.
  const poll::HostFault fault = poll::CheckHostText(host);
  switch (fault.character) {
    case u'/':
    case u'?':
    case u'#':
      return u"the host text holds '" + std::u16string(1, fault.character) +
             u"', which would end the host and ask for another page";
    case u'\\':
      return u"the host text holds a backslash, which no host name holds";
    default:
      break;
  }
  using http::UrlFault;
  switch (fault.url) {
    case UrlFault::kBlankOrControl:
      return u"the host text holds a blank or a control character";
    case UrlFault::kNotAscii:
      return u"the host text holds a character outside ASCII";
    case UrlFault::kUserInfo:
      return u"the host text holds '@', which would make the rest user information";
    case UrlFault::kEmptyHost:
      // One fault covers two cases, a text with nothing in it and one that has characters but no
      // host among them, so the host itself is looked at to tell them apart.
      return host.empty() ? u"the host text is empty" : u"the host text names no host";
    case UrlFault::kUnclosedBracket:
      return u"the host text opens an address with '[' and does not close it with ']'";
    case UrlFault::kAfterBracket:
      return u"the host text follows the ']' of its address with more than :port";
    case UrlFault::kBadPort:
      return u"the port of the host text is no number from 1 to 65535";
    case UrlFault::kNotHttp:
    case UrlFault::kNone:
      break;
  }
  // Reached for the two kinds above, which have no wording of their own, so every fault still gets
  // a sentence.
  return u"the host text is no host name or address with an optional :port (1-65535)";
}

// The cause of a failed exchange, time-outs named with their bounds.
std::u16string FailureCause(std::u16string_view host, http::HttpFailure failure) {
  using http::HttpFailure;
  // The bounds quoted below come from the poll's own options, not from numbers written here, so a
  // changed bound shows in the messages without an edit.
  const http::HttpGetOptions options = poll::PollOptions();
  const http::HttpTimeouts& bounds = options.timeouts;
  switch (failure) {
    case HttpFailure::kInvalidUrl:
      return WhyNoUrl(host) + u"; nothing was sent";
    case HttpFailure::kNameNotResolved:
      return u"no such host: the host name does not resolve";
    case HttpFailure::kResolveTimedOut:
      return u"the name resolution time-out: the host name did not resolve within " +
             Seconds(bounds.resolve);
    case HttpFailure::kConnectFailed:
      return u"the connection was refused (nothing listens on that port) or the host is "
             u"unreachable";
    case HttpFailure::kConnectTimedOut:
      return u"the connect time-out: no connection within " + Seconds(bounds.connect);
    case HttpFailure::kSendTimedOut:
      return u"the send time-out: the request was not sent within " + Seconds(bounds.send);
    case HttpFailure::kReceiveTimedOut:
      // This bound is on silence, hence "for" and not "within"; the exchange time-out below is the
      // one on the total time.
      return u"the receive time-out: no reply data came for " + Seconds(bounds.receive);
    case HttpFailure::kExchangeTimedOut:
      return u"the exchange time-out: the whole exchange took longer than " +
             Seconds(bounds.exchange);
    case HttpFailure::kNotHttp:
      return u"not HTTP: the reply is not HTTP, or its head is malformed or too large";
    case HttpFailure::kBodyTooLarge:
      // The shift divides by 1048576 and drops the remainder: a limit of 16777216 bytes reads "16
      // MiB".
      return u"the body is too large: more than " + Decimal(options.body_limit >> 20) + u" MiB";
    default:
      return Widen(http::HttpFailureText(failure));
  }
}

// Names the charset chosen from the body and the Content-Type together, then the evidence that
// decided it.
std::u16string DecodedBy(const http::HttpReply& reply) {
  const text::BodyCharset chosen = text::ChooseBodyCharset(reply.body, reply.content_type);
  std::u16string out = Widen(text::CharsetName(chosen.charset));
  switch (chosen.source) {
    case text::CharsetSource::kByteOrderMark:
      return out + u", by the byte order mark at its start";
    case text::CharsetSource::kContentType:
      return out + u", the charset the Content-Type names";
    case text::CharsetSource::kZeroBytes:
      return out + u", by the zero bytes among its first four";
    case text::CharsetSource::kDefault:
      break;
  }
  return out + u" (no byte order mark, no charset in the Content-Type, no UTF-16 zero bytes)";
}

}  // namespace

// Appends to `out` and returns true only for a completed exchange with status 200. ExplainPoll
// goes on to the reading and the values on true, and on false ends with the note that nothing is
// written.
bool ExplainFetch(std::u16string_view host, const http::HttpResult& result,
                  std::chrono::milliseconds elapsed, std::u16string& out) {
  out += u"Fetch\n";
  // Written before the result is looked at, so a failed poll shows its URL too.
  AddRow(out, u"asked", Widen(poll::StatusUrl(host)));
  const std::u16string time = Decimal(std::int64_t{elapsed.count()}) + u" ms";
  if (!result.ok()) {
    AddRow(out, u"failed", FailureCause(host, result.failure));
    AddRow(out, u"time", time);
    return false;
  }
  const http::HttpReply& reply = result.reply;
  AddRow(out, u"status",
         Decimal(std::int64_t{reply.status}) +
             (reply.status == 200 ? u"" : u", not 200: the page is not read"));
  AddRow(out, u"content type", reply.content_type.empty() ? u"(none)" : Widen(reply.content_type));
  // Any other status skips these two rows, since its body is not read: a 404 shows status, content
  // type and time, then returns false.
  if (reply.status == 200) {
    AddRow(out, u"decoded as", DecodedBy(reply));
    // Counts the bytes as received, before decoding, so it can differ from the character count in
    // the reading section.
    AddRow(out, u"body", Decimal(reply.body.size()) + u" bytes");
  }
  AddRow(out, u"time", time);
  return reply.status == 200;
}

}  // namespace ohmlet::fields::detail
