// A one-request HTTP(S) client over libcurl, made for one call and dropped with it.
//
// The time-out bounds two waits, each on its own: from the start until the response's status
// line and headers have arrived (connecting, TLS, sending), and then the reading of the body.
// So a slow server can hold a caller for up to twice the time-out. TLS peer and host
// verification stay on. Requests carry only what libcurl needs (Host, Accept, and for a body
// its Content-Type and length); redirects to http(s) are followed, up to 10.
//
// Threads: any; nothing is shared between calls (libcurl's global set-up runs once).
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace mirvane::commands::remote {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::optional<std::string> json_body;  // sent with "Content-Type: application/json"
  std::chrono::milliseconds timeout{30000};
};

struct HttpResponse {
  long status = 0;
  std::string body;
  // Set when the headers arrived but the body could not be read whole (time-out, reset);
  // `body` then holds what did arrive.
  std::optional<std::string> body_error;
};

// The response, or the cause when no response arrived (the client could not be made, the
// address does not parse, no connection, TLS failure, the time-out before the headers).
Result<HttpResponse> http_send(const HttpRequest& request);

}  // namespace mirvane::commands::remote
