// The remote service: the update document, the support document and the feedback form.
//
// Each call makes its own client, sends one request and drops the client; nothing is retried or
// kept. Threads: the commands run synchronously on the main thread, so the interface waits for
// the exchange: for each of its two waits (response headers, then body) up to the command's
// time-out, so at most 60 s for the update check, 20 s for the support state and 30 s for
// feedback.
//
// Failures: the update check answers "Network error: " or "Parse error: " with the cause; the
// support state "network" or "parse"; feedback "network", "fields" (400), "rate" (429) or
// "server" (anything else without the success marker).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "common/result.h"
#include "records/remote.h"

namespace mirvane::commands::remote {

struct RemoteTimeouts {
  std::chrono::milliseconds update{30000};
  std::chrono::milliseconds support{10000};
  std::chrono::milliseconds feedback{15000};
};

// Where feedback goes: the build setting MIRVANE_FEEDBACK_ENDPOINT. Its default lies under the
// reserved .invalid domain, so an unconfigured build sends no one's message anywhere.
std::string_view feedback_endpoint();

// The command bodies.
Result<records::UpdateInfo> check_for_update(const std::string& url);
Result<records::SupportState> fetch_support_state(const std::string& url);
Result<std::string> submit_feedback(const records::FeedbackPayload& payload);

// The same with the endpoint and time-outs given (tests).
Result<records::UpdateInfo> check_for_update_within(const std::string& url,
                                                    std::chrono::milliseconds timeout);
Result<records::SupportState> fetch_support_state_within(const std::string& url,
                                                         std::chrono::milliseconds timeout);
Result<std::string> submit_feedback_to(std::string_view endpoint,
                                       const records::FeedbackPayload& payload,
                                       std::chrono::milliseconds timeout);

}  // namespace mirvane::commands::remote
