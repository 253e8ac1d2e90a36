// A raw HTTP exchange for tests of servers: the request's bytes as the test
// writes them, the reply's bytes as they come, up to the end of the
// connection. For requests no ordinary client sends, such as a request line
// longer than any server takes.
#ifndef OHMLET_TESTS_SUPPORT_RAW_HTTP_H_
#define OHMLET_TESTS_SUPPORT_RAW_HTTP_H_

#include <chrono>
#include <optional>
#include <string>

namespace ohmlet::testing {

// Connects to `address` ("A.B.C.D:PORT"), sends `request` and reads until the
// server closes the connection. Nothing when connecting fails or the time
// limit passes first.
std::optional<std::string> RawExchange(const std::string& address, const std::string& request,
                                       std::chrono::milliseconds time_limit);

// The body of a whole reply (what follows the blank line), or the empty text.
std::string ReplyBody(const std::string& reply);

}  // namespace ohmlet::testing

#endif  // OHMLET_TESTS_SUPPORT_RAW_HTTP_H_
