/*
 * Checks the URI conversions and both list forms on literal bytes, without files or a clipboard.
 * Encoding is compared with exact text and by round trip; decoding runs over tables of accepted
 * and refused input, where nullopt or a missing path means refusal. The NUL and control-byte cases
 * go through both decoders, since the two forms must treat entries alike.
 */
#include "fsutil/file_list.h"

#include <gtest/gtest.h>

namespace mirvane::fsutil {
namespace {

TEST(FileUri, EncodesEveryReservedByteAndRoundTrips) {
  // The two bytes of the UTF-8 letter are escaped one by one, and "%" becomes "%25" so that
  // decoding cannot mistake it for an escape.
  EXPECT_EQ(file_uri_from_path("/tmp/a b/\xC3\xBC#?%.txt"),
            "file:///tmp/a%20b/%C3%BC%23%3F%25.txt");
  // "%41" is literal text here: it travels as "%2541" and must not come back as "A". The raw CR,
  // LF and tab survive because they are escaped before path_from_file_uri looks for control bytes.
  const std::string awkward[] = {"/", "/plain/path-1_2.~x", "/sp ace/%41/#frag?q=1",
                                 "/\xE6\x97\xA5\xE6\x9C\xAC/\r\n\t", "/back\\slash \"q\""};
  for (const auto& path : awkward) {
    EXPECT_EQ(path_from_file_uri(file_uri_from_path(path)), path);
  }
}

TEST(FileUri, AcceptsOnlyLocalFileUris) {
  // `path` is the decoded result, or nullopt where the URI must be refused.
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
  for (const auto& c : cases) EXPECT_EQ(path_from_file_uri(c.uri), c.path) << c.uri;
}

TEST(FileListForms, EncodeBothTargets) {
  // These are already URIs: the encoders must leave "%20" as it is, not escape its "%" again.
  const std::vector<std::string> uris = {"file:///a", "file:///b%20c"};
  EXPECT_EQ(encode_uri_list(uris), "file:///a\r\nfile:///b%20c\r\n");
  EXPECT_EQ(encode_gnome_copied_files(uris), "copy\nfile:///a\nfile:///b%20c");
}

TEST(FileListForms, DecodeWhatOtherProgramsSend) {
  using Paths = std::vector<std::string>;
  // Comments, blank lines, bare LF, a last line without an end, and non-file URIs.
  EXPECT_EQ(decode_uri_list("# from a browser\r\nfile:///a\r\n\r\nhttps://x.org/\nfile:///b%20c"),
            (Paths{"/a", "/b c"}));
  EXPECT_EQ(decode_uri_list(""), Paths{});
  // Text without the "file:" prefix is one refused entry, not an error.
  EXPECT_EQ(decode_uri_list("just some text"), Paths{});

  // The last line feed ends the second entry and adds no third.
  EXPECT_EQ(decode_gnome_copied_files("copy\nfile:///a\nfile:///b\n"), (Paths{"/a", "/b"}));
  // "cut" gives the same paths as "copy"; the result does not tell which verb was sent.
  EXPECT_EQ(decode_gnome_copied_files("cut\r\nfile:///a\r\n"), (Paths{"/a"}));
  EXPECT_EQ(decode_gnome_copied_files("file:///a\nfile:///b"), Paths{}) << "no verb line";
  EXPECT_EQ(decode_gnome_copied_files("copy"), Paths{});
}

// A NUL ends an entry wherever it stands (pcmanfm ends both forms with one); any other raw
// control byte garbles its entry, which is left out while the rest of the list stays.
TEST(FileListForms, NulsEndEntriesAndControlBytesRefuseOnlyTheirEntry) {
  using Paths = std::vector<std::string>;
  using namespace std::string_literals;
  struct Case {
    const char* what;
    // A std::string, because the bodies hold NULs that a C string would end at.
    std::string body;  // the entries, without the gnome form's verb line
    Paths want;
  };
  // The s suffix keeps each literal's full length, NULs included. Where a NUL cuts an entry, the
  // remainder is judged as an entry of its own: ".txt" has no "file:" prefix and is dropped. Two
  // NULs in a row leave an empty line, which is skipped.
  const Case cases[] = {
      {"a trailing NUL (pcmanfm's uri-list)", "file:///f/a.png\r\nfile:///f/b.png\0"s,
       {"/f/a.png", "/f/b.png"}},
      {"a trailing NUL after a line end", "file:///f/a.png\n\0"s, {"/f/a.png"}},
      {"NULs between entries", "file:///f/a\0file:///f/b\0\0file:///f/c"s, {"/f/a", "/f/b", "/f/c"}},
      {"a NUL before CRLF", "file:///f/a\0\r\nfile:///f/b\r\n"s, {"/f/a", "/f/b"}},
      {"a NUL inside an entry ends it there", "file:///f/a.png\0.txt\n"s, {"/f/a.png"}},
      {"a tab inside a path", "file:///f/a\tb\nfile:///f/c\n"s, {"/f/c"}},
      {"a lone CR inside a path", "file:///f/a\rb\nfile:///f/c"s, {"/f/c"}},
      {"an escape, DEL and a C0 byte", "file:///f/\x1b[0m\nfile:///f/\x7f\nfile:///f/\x01\0"s, {}},
      {"an escaped control byte is the name's own", "file:///f/a%0Ab\0"s, {"/f/a\nb"}},
  };
  // One expected list serves both forms, so a difference between the decoders shows up as a
  // failure of the same case.
  for (const Case& c : cases) {
    EXPECT_EQ(decode_uri_list(c.body), c.want) << c.what;
    // The gnome form's entries after its verb line, which a NUL may end too.
    for (const std::string& verb : {"copy\n"s, "cut\0"s}) {
      EXPECT_EQ(decode_gnome_copied_files(verb + c.body), c.want) << c.what << " after " << verb;
    }
  }
  // The NUL ends the verb line and leaves no entries, as plain "copy" does.
  EXPECT_EQ(decode_gnome_copied_files("copy\0"s), Paths{});
  // The first line is "cop", which is no verb, so even the well-formed URI after it is not
  // returned.
  EXPECT_EQ(decode_gnome_copied_files("cop\0y\nfile:///a"s), Paths{}) << "a verb split by a NUL";
}

}  // namespace
}  // namespace mirvane::fsutil
