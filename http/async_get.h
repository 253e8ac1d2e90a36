// StartHttpGet: one GET made as HttpGet makes it, started on an io_context
// and finished by a callback, so that a server can hold many at once without
// a thread for each. Asio stays out of this header.
#ifndef OHMLET_HTTP_ASYNC_GET_H_
#define OHMLET_HTTP_ASYNC_GET_H_

#include <functional>
#include <string_view>

#include "http/client.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace ohmlet::http {

// Called once with the result of a GET started by StartHttpGet.
using HttpGetDone = std::function<void(HttpResult)>;

// Starts one GET exactly as HttpGet makes it (same URL rules, waits, whole
// bound, limits and decoding) on `context`, and returns at once. `done` is
// called exactly once, from a thread that runs `context`, never from inside
// StartHttpGet itself, with the result; failures are values, a lack of
// memory is kUnexpectedError.
void StartHttpGet(boost::asio::io_context& context, std::string_view url,
                  const HttpGetOptions& options, HttpGetDone done);

}  // namespace ohmlet::http

#endif  // OHMLET_HTTP_ASYNC_GET_H_
