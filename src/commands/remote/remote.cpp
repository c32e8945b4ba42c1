/*
 * Turns HTTP exchanges into an update record, a support record or a feedback verdict. The plain
 * commands supply the time-outs and, for feedback, the built-in endpoint, then call the variants
 * that take these as arguments. Each variant sends through http_send and maps a missing response,
 * an incomplete body or unusable content to the error texts its caller expects.
 */
#include "commands/remote/remote.h"

#include "commands/remote/http_client.h"

#ifndef MIRVANE_FEEDBACK_ENDPOINT
// Applies only when the build defines no endpoint of its own.
#define MIRVANE_FEEDBACK_ENDPOINT "https://feedback.mirvane.invalid/"
#endif

namespace mirvane::commands::remote {
namespace {

const RemoteTimeouts kTimeouts;

// Looked for as these nine characters anywhere in the body, not as parsed JSON: the service
// answers the compact form.
constexpr std::string_view kSuccessMarker = "\"ok\":true";

}  // namespace

std::string_view feedback_endpoint() { return MIRVANE_FEEDBACK_ENDPOINT; }

Result<records::UpdateInfo> check_for_update(const std::string& url) {
  return check_for_update_within(url, kTimeouts.update);
}
Result<records::SupportState> fetch_support_state(const std::string& url) {
  return fetch_support_state_within(url, kTimeouts.support);
}
Result<std::string> submit_feedback(const records::FeedbackPayload& payload) {
  return submit_feedback_to(feedback_endpoint(), payload, kTimeouts.feedback);
}

Result<records::UpdateInfo> check_for_update_within(const std::string& url,
                                                    std::chrono::milliseconds timeout) {
  auto response = http_send({"GET", url, std::nullopt, timeout});
  if (!response) return make_error("Network error: " + response.error());
  // The status is not looked at: a document that reads as the record is the answer.
  if (response->body_error) return make_error("Parse error: " + *response->body_error);
  auto info = records::update_info_from_text(response->body);
  if (!info) return make_error("Parse error: " + info.error());
  return info;
}

Result<records::SupportState> fetch_support_state_within(const std::string& url,
                                                         std::chrono::milliseconds timeout) {
  // The causes are dropped here, unlike in the update check: the caller gets one fixed word for
  // each kind of failure. The status is not consulted either, so a 500 whose body reads as the
  // record succeeds.
  auto response = http_send({"GET", url, std::nullopt, timeout});
  if (!response) return make_error("network");
  if (response->body_error) return make_error("parse");
  auto state = records::support_state_from_text(response->body);
  if (!state) return make_error("parse");
  return state;
}

Result<std::string> submit_feedback_to(std::string_view endpoint,
                                       const records::FeedbackPayload& payload,
                                       std::chrono::milliseconds timeout) {
  auto response = http_send(
      {"POST", std::string(endpoint), records::reply_feedback_payload(payload), timeout});
  if (!response) return make_error("network");
  // A body that could not be read whole counts as empty.
  const std::string body = response->body_error ? std::string() : response->body;
  // The status decides before the body does: a 400 carrying the marker is still "fields", and a
  // 201 carrying it is "server". A 200 whose body was cut short is searched as empty text and so
  // ends as "server" too.
  switch (response->status) {
    case 200:
      if (body.find(kSuccessMarker) != std::string::npos) return std::string("ok");
      return make_error("server");
    case 400: return make_error("fields");
    case 429: return make_error("rate");
    default: return make_error("server");
  }
}

}  // namespace mirvane::commands::remote
