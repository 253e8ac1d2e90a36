// The descriptions of the client's failures, for people reading a log.
#include "http/client.h"

namespace ohmlet::http {

// Each view refers to a string literal, so it stays valid for the whole run and costs no
// allocation, even when the failure is a lack of memory. With no default case, a compiler that
// checks enum switches can point out an enumerator left without a text.
std::string_view HttpFailureText(HttpFailure failure) {
  switch (failure) {
    case HttpFailure::kNone:
      return "no failure";
    case HttpFailure::kInvalidUrl:
      return "the host text makes no valid URL";
    case HttpFailure::kNameNotResolved:
      return "the host name does not resolve";
    case HttpFailure::kResolveTimedOut:
      return "name resolution timed out";
    // HttpGet also gives this when a system_error stops its event loop, perhaps before any
    // connection was tried.
    case HttpFailure::kConnectFailed:
      return "the connection was refused or the host is unreachable";
    case HttpFailure::kConnectTimedOut:
      return "connecting timed out";
    case HttpFailure::kSendFailed:
      return "sending the request failed";
    case HttpFailure::kSendTimedOut:
      return "sending the request timed out";
    case HttpFailure::kReceiveTimedOut:
      return "the reply stopped arriving (timed out)";
    case HttpFailure::kExchangeTimedOut:
      return "the whole exchange took too long";
    case HttpFailure::kConnectionBroken:
      return "the connection ended before the whole reply arrived";
    case HttpFailure::kNotHttp:
      return "the reply is not HTTP";
    case HttpFailure::kTooManyInterimReplies:
      return "too many interim (1xx) replies came before the reply";
    case HttpFailure::kChunkMetadataTooLarge:
      return "a chunk size line or the trailer of the reply is too long";
    case HttpFailure::kUnsupportedCoding:
      return "the reply's body is in a coding that cannot be decoded";
    // Covers a gzip or deflate stream that ends early, which only Finish can tell.
    case HttpFailure::kBadContentCoding:
      return "the reply's body does not decode by its content coding";
    case HttpFailure::kBodyTooLarge:
      return "the reply's body is too large";
    // Can come before any body byte: an uncoded body's Content-Length is put to admit_body first.
    case HttpFailure::kBodyRefused:
      return "the caller's memory budget refused the body";
    case HttpFailure::kUnexpectedError:
      return "the fetch stopped on an unexpected error, such as a lack of memory";
  }
  // Reached only by a value that matches no enumerator, such as one cast from an integer.
  return "unknown failure";
}

}  // namespace ohmlet::http
