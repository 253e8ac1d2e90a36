// A temporary stand-in for the asynchronous GET: the synchronous HttpGet on
// a thread of its own, its result handed back to the context. It keeps the
// contract of async_get.h except that a stalled peer holds a thread, and
// that the caller's admit_body is asked once, when the body is whole.
#include "http/async_get.h"

#include <utility>
// Asio needs <utility> first with Boost 1.74 under C++20.
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <exception>
#include <memory>
#include <string>
#include <thread>

namespace ohmlet::http {

void StartHttpGet(boost::asio::io_context& context, std::string_view url,
                  const HttpGetOptions& options, HttpGetDone done) {
  namespace asio = boost::asio;
  auto finish = std::make_shared<HttpGetDone>(std::move(done));
  try {
    std::thread([url = std::string(url), options, finish,
                 work = asio::make_work_guard(context)]() mutable {
      HttpResult result = HttpGet(url, options);
      if (result.ok() && options.admit_body && !options.admit_body(result.reply.body.size())) {
        result = {HttpFailure::kBodyRefused, {}};
      }
      asio::post(work.get_executor(),
                 [finish, result = std::move(result)]() mutable { (*finish)(std::move(result)); });
    }).detach();
  } catch (const std::exception&) {
    asio::post(context, [finish] { (*finish)({HttpFailure::kUnexpectedError, {}}); });
  }
}

}  // namespace ohmlet::http
