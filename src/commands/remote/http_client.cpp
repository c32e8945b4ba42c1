/*
 * Runs one blocking HTTP exchange by driving a libcurl easy handle through a multi handle of its
 * own. While curl_multi_perform runs, the callbacks fill an Exchange on the caller's stack, and
 * the loop reads its headers_done and headers_at to choose which of two deadlines applies. Once
 * the loop ends, a failure before the final headers becomes an error, while a later one is
 * reported beside whatever body arrived.
 */
#include "commands/remote/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace mirvane::commands::remote {
namespace {

using Clock = std::chrono::steady_clock;

// Must come before the first handle is made; concurrent first callers wait in call_once until the
// set-up has finished.
void global_init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared by the callbacks and the send loop without a lock, because libcurl calls back from inside
// curl_multi_perform on the same thread.
struct Exchange {
  std::string body;
  bool headers_done = false;
  // Meaningful only once headers_done is true.
  Clock::time_point headers_at;
  CURL* easy = nullptr;
};

// The body comes in pieces, hence the append. Returning a count other than the one given would
// make libcurl abort the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  x->body.append(data, size * n);
  return size * n;
}

// The blank line that closes a final (not informational, not redirecting) response's headers
// starts the body wait.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* x = static_cast<Exchange*>(user);
  const std::string_view line(data, size * n);
  if (!x->headers_done && (line == "\r\n" || line == "\n")) {
    long code = 0;
    curl_easy_getinfo(x->easy, CURLINFO_RESPONSE_CODE, &code);
    // With 100, 302 and 200 arriving in turn, only the third blank line starts the body wait. A
    // 304 that ends the exchange leaves headers_done false, which http_send handles after its
    // loop.
    const bool redirect = code >= 300 && code < 400;
    if (code >= 200 && !redirect) {
      x->headers_done = true;
      x->headers_at = Clock::now();
    }
  }
  return size * n;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct MultiDeleter {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

Result<HttpResponse> http_send(const HttpRequest& req) {
  global_init_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return make_error("could not create the HTTP client");

  Exchange x;
  x.easy = easy.get();
  // Zeroed so that an empty first byte means libcurl gave no detail, which cause() tests.
  char error_buffer[CURL_ERROR_SIZE] = {};
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);
  // Keeps libcurl from using signals for its time-outs, which would disturb a program with several
  // threads.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.timeout.count()));

  std::unique_ptr<curl_slist, ListDeleter> headers;
  if (req.json_body) {
    curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
    // libcurl would otherwise add "Expect: 100-continue" to larger bodies and wait for it.
    list = curl_slist_append(list, "Expect:");
    headers.reset(list);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    // libcurl keeps this pointer without copying the bytes, so the request must stay alive until
    // the transfer ends. Setting it also selects POST.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, req.json_body->data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.json_body->size()));
  }
  if (req.method != "GET" && req.method != "POST") {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  } else if (req.method == "POST" && !req.json_body) {
    // Without the explicit zero size, libcurl would try to fetch the POST data from its read
    // callback.
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, 0L);
  }

  curl_multi_add_handle(multi.get(), e);
  const Clock::time_point started = Clock::now();
  std::optional<CURLcode> finished;
  std::optional<std::string> timed_out;
  while (!finished && !timed_out) {
    int running = 0;
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      finished = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued)) {
      if (msg->msg == CURLMSG_DONE) finished = msg->data.result;
    }
    // Checked before the clock, so an exchange that completed in this pass is not reported as
    // timed out.
    if (finished) break;
    const auto now = Clock::now();
    if (!x.headers_done && now - started >= req.timeout) {
      timed_out = "operation timed out waiting for the response";
    } else if (x.headers_done && now - x.headers_at >= req.timeout) {
      timed_out = "operation timed out reading the response body";
    } else {
      const auto wait_until = (x.headers_done ? x.headers_at : started) + req.timeout;
      // The cast drops fractions: with 0.4 ms left the count is 0, and the added 1 keeps the poll
      // from spinning. With 250 ms left the cap makes it wait at most 100.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wait_until - now);
      curl_multi_poll(multi.get(), nullptr, 0, static_cast<int>(std::min<long long>(left.count() + 1, 100)), nullptr);
    }
  }
  // Detached before the handles are freed; after a time-out this also abandons the running
  // transfer.
  curl_multi_remove_handle(multi.get(), e);

  const auto cause = [&](CURLcode code) {
    return error_buffer[0] ? std::string(error_buffer) : std::string(curl_easy_strerror(code));
  };
  // The loop ends with exactly one of finished and timed_out set, so finished may be read wherever
  // timed_out is empty.
  if (!x.headers_done) {
    if (timed_out) return make_error(*timed_out);
    if (*finished == CURLE_OK) {
      // A response without a final status (the transfer ended after a redirect or a 1xx).
      HttpResponse r;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
      r.body = std::move(x.body);
      return r;
    }
    return make_error(cause(*finished));
  }
  HttpResponse r;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &r.status);
  r.body = std::move(x.body);
  if (timed_out) r.body_error = *timed_out;
  else if (*finished != CURLE_OK) r.body_error = cause(*finished);
  return r;
}

}  // namespace mirvane::commands::remote
