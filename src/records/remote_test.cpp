// The remote service's records: the update and support documents read from response bodies, and
// the feedback form read from the argument `payload` and written as the request body.
#include <gtest/gtest.h>

#include "records/remote.h"
#include "records/test_support.h"

namespace mirvane::records {
namespace {

using testing::outcome;
using testing::parsed;
using testing::read_text;
using testing::read_value;

// Two shapes of body give the same reply: an object, matched by key, and an array, matched by
// position as version, downloadUrl, releaseNotes. All three are required strings, but an empty
// string is accepted.
TEST(UpdateInfo, ReadsTheDocumentAndRepliesWithExactlyItsThreeMembers) {
  // The object scatters unknown keys among the known ones. They are skipped whatever they hold, so
  // neither the number under `notes` nor the nested `extra` is a type error.
  for (const char* body :
       {R"({"notes": 1, "version": "1.4.0", "downloadUrl": "https://x/y", "extra": {"a": [1]},
            "releaseNotes": "Fixes"})",
        R"( ["1.4.0", "https://x/y", "Fixes"] )"}) {
    auto u = update_info_from_text(body);
    ASSERT_TRUE(u) << u.error();
    EXPECT_EQ(reply_update_info(*u),
              R"({"version":"1.4.0","downloadUrl":"https://x/y","releaseNotes":"Fixes"})");
  }
  // The column tells where reading stopped: at the closing brace for a missing field (33), on the
  // last letter of a null (49 to 52), on the first character of an unwanted fourth element (17). A
  // short array is an invalid length, a long one trailing characters. Only whitespace may follow
  // the document, so the second `{}` fails at 53, past the space, and the `x` at 52.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"version":"1","downloadUrl":"u"})", "missing field `releaseNotes` at line 1 column 33"},
      {R"({"version":"1","downloadUrl":"u","releaseNotes":null})",
       "invalid type: null, expected a string at line 1 column 52"},
      {R"({"version":"1","downloadUrl":"u","releaseNotes":3})",
       "invalid type: integer `3`, expected a string at line 1 column 49"},
      {R"(["1", "u"])", "invalid length 2, expected struct UpdateInfo with 3 elements at line 1 column 10"},
      {R"(["1", "u", "n", "x"])", "trailing characters at line 1 column 17"},
      {R"({"version":"1","downloadUrl":"u","releaseNotes":""} {})", "trailing characters at line 1 column 53"},
      {R"({"version":"1","downloadUrl":"u","releaseNotes":""}x)", "trailing characters at line 1 column 52"},
      {"<html>", "expected value at line 1 column 1"},
  };
  for (auto [body, error] : failures) EXPECT_EQ(read_text(update_info_from_text, body), error) << body;
}

// A key left out, or an array cut short, leaves the member at its default. Null does not count as
// absent: it is read as the member's type and fails there.
TEST(SupportState, EveryKeyMayBeLeftOutButNoneMayBeNull) {
  // Members left at their defaults are still written, and the two f64 members keep a fraction:
  // 0.0, not 0.
  const char* const kEmptyReply =
      R"({"raised":0.0,"goal":0.0,"donors":[],"note":"","updatedAt":"","texts":{}})";
  // An empty array passes because no position is required, unlike in UpdateInfo. The third body
  // has whitespace before, inside and after the object.
  for (const char* body : {"{}", "[]", " \n{ } "}) {
    auto s = support_state_from_text(body);
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(reply_support_state(*s), kEmptyReply);
  }
  // A repeated key fails at the closing quote of its second name (13 to 18), ahead of its value.
  // The document's array form takes six elements, so the 7 at column 24 is trailing; an entry of
  // `texts` takes two, so the "x" at 29 is as well. `texts` itself has no array form and fails at
  // its opening bracket, column 11.
  const std::pair<const char*, const char*> failures[] = {
      {R"({"raised": null})", "invalid type: null, expected f64 at line 1 column 15"},
      {R"({"donors": null})", "invalid type: null, expected a sequence at line 1 column 15"},
      {R"({"note": null})", "invalid type: null, expected a string at line 1 column 13"},
      {R"({"texts": null})", "invalid type: null, expected a map at line 1 column 14"},
      {R"({"texts": ["es"]})", "invalid type: sequence, expected a map at line 1 column 11"},
      {R"({"texts": {"es": 1}})", "invalid type: integer `1`, expected struct SupportTexts at line 1 column 18"},
      {R"({"raised": "12"})", "invalid type: string \"12\", expected f64 at line 1 column 15"},
      {R"({"goal": 1, "goal": 2})", "duplicate field `goal` at line 1 column 18"},
      {R"([0, 0, [], "", "", {}, 7])", "trailing characters at line 1 column 24"},
      {R"({"texts": {"es": ["t", "n", "x"]}})", "trailing characters at line 1 column 29"},
  };
  for (auto [body, error] : failures) EXPECT_EQ(read_text(support_state_from_text, body), error) << body;
}

TEST(SupportState, ReplyCarriesTheDocument) {
  // Repeats are treated differently by level: a second `goal` in the document is an error, while a
  // second `es` inside `texts` is accepted and the later entry is the one written.
  auto s = support_state_from_text(
      R"({"raised": 12, "goal": 250.5, "donors": ["Ana", "Bo"], "note": "n", "updatedAt": "2024-01-01",
          "texts": {"es": {"title": "old"}, "en": ["Title", "Note"], "ja": [], "es": {"title": "T", "note": "N", "x": 1}},
          "unknown": [[]]})");
  ASSERT_TRUE(s) << s.error();
  // The languages come out sorted by key (en, es, ja), not in the order read, while donors keep
  // their order. The integer 12 is written as 12.0, and the empty array under `ja` becomes an
  // entry with two empty texts.
  EXPECT_EQ(reply_support_state(*s),
            R"({"raised":12.0,"goal":250.5,"donors":["Ana","Bo"],"note":"n","updatedAt":"2024-01-01",)"
            R"("texts":{"en":{"title":"Title","note":"Note"},"es":{"title":"T","note":"N"},)"
            R"("ja":{"title":"","note":""}}})");
}

TEST(FeedbackPayload, ReadFromTheArgumentAndWrittenAsTheBody) {
  // The reply has its own fixed member order, so `name` leads although `email` came first here,
  // and the unknown `phone` is dropped.
  auto f = feedback_payload_from_value(parsed(R"({"email": "a@b.c", "phone": "123", "name": "Ana"})"));
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(reply_feedback_payload(*f),
            R"({"name":"Ana","lastname":"","email":"a@b.c","message":"","appVersion":"","language":""})");
  // Three elements are enough because email, the last required member, sits third; the members
  // after it stay empty.
  auto a = feedback_payload_from_value(parsed(R"(["Ana", "Li", "a@b.c"])"));
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->lastname, "Li");

  // These causes end without a position, since the reader gets a parsed value and not text. The
  // length reported for a short array is the index that could not be filled: `["Ana"]` gives 2
  // because index 1 takes its default and index 2 is required. Too many elements are an invalid
  // length here, where the text readers above report trailing characters.
  const std::pair<const char*, const char*> cases[] = {
      {"{}", "missing field `name`"},
      {R"({"name": "Ana"})", "missing field `email`"},
      {R"({"name": "Ana", "email": null})", "invalid type: null, expected a string"},
      {R"({"name": "Ana", "email": "e", "message": 5})", "invalid type: integer `5`, expected a string"},
      {"[]", "invalid length 0, expected struct FeedbackPayload with 6 elements"},
      // The last name may be left out of a short array; the e-mail address may not.
      {R"(["Ana"])", "invalid length 2, expected struct FeedbackPayload with 6 elements"},
      {R"(["Ana", "Li"])", "invalid length 2, expected struct FeedbackPayload with 6 elements"},
      {R"(["a", "b", "c", "d", "e", "f", "g"])", "invalid length 7, expected fewer elements in array"},
      {"null", "invalid type: null, expected struct FeedbackPayload"},
  };
  for (auto [json, error] : cases) EXPECT_EQ(read_value(feedback_payload_from_value, json), error) << json;
}

TEST(FeedbackPayload, ArgumentRejectionNamesPayloadAndTheCommand) {
  EXPECT_EQ(outcome(read_payload_arg(parsed(R"({"payload": {"name": "A"}})"), "submit_feedback")),
            "invalid args `payload` for command `submit_feedback`: missing field `email`");
  // When the key itself is absent the cause names the command too, so it appears twice in the
  // text.
  EXPECT_EQ(outcome(read_payload_arg(parsed("{}"), "submit_feedback")),
            "invalid args `payload` for command `submit_feedback`: command submit_feedback missing "
            "required key payload");
  EXPECT_EQ(outcome(read_payload_arg(parsed(R"({"payload": {"name": "A", "email": "e"}})"), "submit_feedback")),
            "ok");
}

}  // namespace
}  // namespace mirvane::records
