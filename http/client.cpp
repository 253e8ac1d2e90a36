// HttpGet: the asynchronous GET on an event loop of its own, run on the
// calling thread until the GET has ended.
#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/io_context.hpp>
#include <boost/system/system_error.hpp>

#include "http/async_get.h"
#include "http/client.h"

namespace ohmlet::http {

HttpResult HttpGet(std::string_view url, const HttpGetOptions& options) noexcept {
  HttpResult result;
  try {
    // One thread runs it: the GET's strand then costs no lock that blocks.
    boost::asio::io_context context(1);
    StartHttpGet(context, url, options, [&result](HttpResult got) { result = std::move(got); });
    // Ends once the GET has: a name lookup left behind holds no work here.
    context.run();
  } catch (const boost::system::system_error&) {
    // The system refused the event loop outright.
    result = {};
    result.failure = HttpFailure::kConnectFailed;
  } catch (...) {
    result = {};
    result.failure = HttpFailure::kUnexpectedError;
  }
  return result;
}

}  // namespace ohmlet::http
