// The written-only replies and event payloads.
#include <gtest/gtest.h>

#include "records/replies.h"

namespace mirvane::records {
namespace {

// Empty strings, empty lists, zero and false are written rather than left out, so a page finds
// every key in each reply.
TEST(Replies, CompactObjectsWithEveryKeyInOrder) {
  EXPECT_EQ(reply_media_info({"Song", "Band", ""}), R"({"title":"Song","artist":"Band","thumbnail":""})");
  EXPECT_EQ(reply_companion_import_result({}), R"({"names":[],"skipped":0})");
  // The largest 64-bit count must come out digit for digit, which a detour through a double would
  // round.
  EXPECT_EQ(reply_companion_import_result({{"fox.webm", "cat \"2\".png"}, 18446744073709551615u}),
            R"({"names":["fox.webm","cat \"2\".png"],"skipped":18446744073709551615})");
  EXPECT_EQ(reply_lupa_capture_payload({"#FF8000"}), R"({"hex":"#FF8000"})");
  EXPECT_EQ(reply_lupa_state_payload({true}), R"({"on":true})");
  EXPECT_EQ(reply_lupa_state_payload({false}), R"({"on":false})");
}

TEST(Replies, ClipboardListKeepsOrderAndEscapesPaths) {
  EXPECT_EQ(reply_clipboard_file_entries({}), "[]");
  // A Windows path and a quote inside it check the escaping: each backslash is doubled and each
  // quote gets one, while forward slashes stay as they are.
  EXPECT_EQ(reply_clipboard_file_entries({{"C:\\a \"b\".txt", false}, {"/home/u/dir", true}}),
            R"([{"path":"C:\\a \"b\".txt","isDir":false},{"path":"/home/u/dir","isDir":true}])");
  EXPECT_EQ(reply_clipboard_file_entry({"x", true}), R"({"path":"x","isDir":true})");
}

TEST(Replies, LupaHexIsTwoUpperCaseDigitsPerChannel) {
  EXPECT_EQ(lupa_hex(255, 128, 0), "#FF8000");
  // A channel below 16 keeps its leading zero, so 10 gives "0A" and the text stays seven
  // characters long.
  EXPECT_EQ(lupa_hex(0, 0, 10), "#00000A");
  EXPECT_EQ(lupa_hex(171, 205, 239), "#ABCDEF");
}

}  // namespace
}  // namespace mirvane::records
