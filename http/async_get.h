// The asynchronous GET: the client's one implementation of a GET, started on
// an event loop that the caller runs. HttpGet (http/client.h) is this
// operation on a loop of its own. The event loop is only declared here, so
// that a caller of HttpGet includes no Asio.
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

// Starts one GET exactly as HttpGet makes it (same URL rules, the four waits,
// the whole bound options.timeouts.exchange, counted from this call, the
// limits, 1xx, chunk and coding rules, decoding) on `context`, and returns at
// once. `done` is called exactly once, from a thread that runs `context`,
// never from inside StartHttpGet itself, with the result; nothing is thrown
// out of the operation (failures are values, a lack of memory is
// kUnexpectedError, a socket or timer the system refuses kConnectFailed).
// The operation is safe when the context is run by several threads: it
// keeps its handlers on a strand of its own. A stalled peer costs a socket, a
// timer and the buffers, no thread. A name lookup (not an IP literal) runs on
// a thread of its own: at most 32 at once for the GETs of one context, a
// lookup beyond them waiting for a free one within its own time-out. A lookup
// that ran out of time is left to end on its thread, and its answer dropped.
// Destroying the context with the GET unfinished drops it without calling
// `done`. Throws std::bad_alloc, without calling `done`, only when not even
// the failure can be queued.
// REQUIRES: `done` is not empty.
void StartHttpGet(boost::asio::io_context& context, std::string_view url,
                  const HttpGetOptions& options, HttpGetDone done);

}  // namespace ohmlet::http

#endif  // OHMLET_HTTP_ASYNC_GET_H_
