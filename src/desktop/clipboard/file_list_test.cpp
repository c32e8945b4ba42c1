/*
 * Pins down the text formats behind copied file lists: how a path becomes a file URI and back, and
 * how several URIs are framed for each clipboard target. Encoders are checked against exact bytes,
 * as other programs parse them, while decoders are given looser input with mixed line ends,
 * comments and foreign URIs.
 */
#include "desktop/clipboard/file_list.h"

#include <gtest/gtest.h>

namespace mirvane::desktop::clipboard {
namespace {

TEST(FileUri, EncodesEveryReservedByteAndRoundTrips) {
  // Escaping works byte by byte, so the two UTF-8 bytes C3 BC become %C3%BC, while slashes and the
  // dot stay readable.
  EXPECT_EQ(file_uri_from_path("/tmp/a b/\xC3\xBC#?%.txt"),
            "file:///tmp/a%20b/%C3%BC%23%3F%25.txt");
  // The literal "%41" in a file name must have its percent sign escaped, or decoding would turn it
  // into "A".
  const std::string awkward[] = {"/", "/plain/path-1_2.~x", "/sp ace/%41/#frag?q=1",
                                 "/\xE6\x97\xA5\xE6\x9C\xAC/\r\n\t", "/back\\slash \"q\""};
  for (const auto& path : awkward) {
    EXPECT_EQ(path_from_file_uri(file_uri_from_path(path)), path);
  }
}

TEST(FileUri, AcceptsOnlyLocalFileUris) {
  struct Case {
    const char* uri;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/u/x", "/home/u/x"},
      {"file://localhost/home/u/x", "/home/u/x"},
      {"FILE://LocalHost/x", "/x"},
      {"file:/home/u/x", "/home/u/x"},
      {"file:///a%2Fb", "/a/b"},
      {"file:///a%c3%bc", "/a\xC3\xBC"},
      {"file://otherhost/x", std::nullopt},
      {"file://localhostx/x", std::nullopt},
      {"http://example.com/x", std::nullopt},
      {"file://", std::nullopt},
      {"file:relative/x", std::nullopt},
      {"file:///a%2", std::nullopt},
      {"file:///a%zz", std::nullopt},
      {"file:///a%00b", std::nullopt},
      {"", std::nullopt},
  };
  // Streaming the URI names the failing row.
  for (const auto& c : cases) EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
}

TEST(FileListForms, EncodeBothTargets) {
  const std::vector<std::string> uris = {"file:///a", "file:///b%20c"};
  // The URI list ends each line with CRLF, the last included; the GNOME form puts a bare LF
  // between lines and none at the end.
  EXPECT_EQ(encode_uri_list(uris), "file:///a\r\nfile:///b%20c\r\n");
  EXPECT_EQ(encode_gnome_copied_files(uris), "copy\nfile:///a\nfile:///b%20c");
}

TEST(FileListForms, DecodeWhatOtherProgramsSend) {
  using Paths = std::vector<std::string>;
  // Comments, blank lines, bare LF, a last line without an end, and non-file URIs.
  EXPECT_EQ(decode_uri_list("# from a browser\r\nfile:///a\r\n\r\nhttps://x.org/\nfile:///b%20c"),
            (Paths{"/a", "/b c"}));
  EXPECT_EQ(decode_uri_list(""), Paths{});
  EXPECT_EQ(decode_uri_list("just some text"), Paths{});

  EXPECT_EQ(decode_gnome_copied_files("copy\nfile:///a\nfile:///b\n"), (Paths{"/a", "/b"}));
  // "cut" is accepted like "copy", and the verb itself is not returned.
  EXPECT_EQ(decode_gnome_copied_files("cut\r\nfile:///a\r\n"), (Paths{"/a"}));
  EXPECT_EQ(decode_gnome_copied_files("file:///a\nfile:///b"), Paths{}) << "no verb line";
  EXPECT_EQ(decode_gnome_copied_files("copy"), Paths{});
}

}  // namespace
}  // namespace mirvane::desktop::clipboard
