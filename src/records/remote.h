// Records exchanged with the remote service: the update document (`UpdateInfo`), the support
// document (`SupportState` with one `SupportTexts` per language) and the feedback form
// (`FeedbackPayload`, from the argument `payload` of submit_feedback to the request body).
// No alias exists for any of their keys, and no field accepts null.
//
// Readers return the record or one error text (text reader: with the position); writers cannot
// fail. Pure functions, any thread.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "json/value.h"

namespace mirvane::records {

struct UpdateInfo {
  std::string version;
  std::string downloadUrl;
  std::string releaseNotes;

  friend bool operator==(const UpdateInfo&, const UpdateInfo&) = default;
};

struct SupportTexts {
  std::string title;
  std::string note;

  friend bool operator==(const SupportTexts&, const SupportTexts&) = default;
};

struct SupportState {
  double raised = 0.0;
  double goal = 0.0;
  std::vector<std::string> donors;
  std::string note;
  std::string updatedAt;  // carried unchanged, never read as a date
  std::map<std::string, SupportTexts> texts;  // language code -> texts

  friend bool operator==(const SupportState&, const SupportState&) = default;
};

struct FeedbackPayload {
  std::string name;
  std::string lastname;
  std::string email;
  std::string message;
  std::string appVersion;
  std::string language;

  friend bool operator==(const FeedbackPayload&, const FeedbackPayload&) = default;
};

// The response body of the update request; the compact reply of check_for_update.
Result<UpdateInfo> update_info_from_text(std::string_view text);
std::string reply_update_info(const UpdateInfo& u);

// The response body of the support request; the compact reply of fetch_support_state.
Result<SupportState> support_state_from_text(std::string_view text);
std::string reply_support_state(const SupportState& s);

// The parsed argument `payload`; the compact body of the feedback request.
Result<FeedbackPayload> feedback_payload_from_value(const json::Value& v);
std::string reply_feedback_payload(const FeedbackPayload& f);
// The argument `payload` of `command` (submit_feedback) from the call's parsed arguments, with
// the same rejection texts as read_config_arg: "invalid args `payload` for command `...`: ...".
Result<FeedbackPayload> read_payload_arg(const json::Value& args, std::string_view command);

}  // namespace mirvane::records
