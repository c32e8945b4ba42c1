/*
 * Connects the update, support and feedback records to the shared codec. Update and support
 * documents are read from text and feedback from a parsed value; the replies are written
 * compactly.
 */
#include "records/remote.h"

#include "records/fields.h"

namespace mirvane::records {

Result<UpdateInfo> update_info_from_text(std::string_view text) {
  return codec::from_text<UpdateInfo>(text);
}
std::string reply_update_info(const UpdateInfo& u) {
  return codec::write(u, json::Layout::compact);
}

Result<SupportState> support_state_from_text(std::string_view text) {
  return codec::from_text<SupportState>(text);
}
std::string reply_support_state(const SupportState& s) {
  return codec::write(s, json::Layout::compact);
}

Result<FeedbackPayload> feedback_payload_from_value(const json::Value& v) {
  return codec::from_value<FeedbackPayload>(v);
}
std::string reply_feedback_payload(const FeedbackPayload& f) {
  return codec::write(f, json::Layout::compact);
}
// Hands feedback_payload_from_value to read_arg as the reader, so the argument follows the same
// table: name and email are required.
Result<FeedbackPayload> read_payload_arg(const json::Value& args, std::string_view command) {
  return codec::read_arg<FeedbackPayload>(args, "payload", command, &feedback_payload_from_value);
}

}  // namespace mirvane::records
