// What the shell's own boxes and choosers say and how they look: their buttons and default
// titles in the settings' language, and the theme, read from the settings document. GTK's own
// labels follow the system's locale, not the language the user chose, and its boxes are light
// whatever the program's theme.
//
// Texts with an underscore mark the key that presses the button with Alt (GTK's mnemonics).
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace mirvane::shell {

// The boxes' look: the settings' language ("es", "en" or "ja") and whether the theme is dark.
struct BoxLook {
  std::string language = "en";
  bool dark = true;
  bool operator==(const BoxLook&) const = default;
};

// From the settings document's text: its `language` when it is one of the three (else "en", as
// the front end reads it), dark unless its `theme` is "light" (dark is the default). Text that
// is no document gives the defaults.
BoxLook box_look(std::string_view settings);

struct BoxTexts {
  std::string_view ok, cancel, open, save, select, replace;
  std::string_view open_title, folder_title, save_title;  // a chooser the caller gave no title
  // The question before a save replaces a file; "{name}" stands for the file's name.
  std::string_view replace_question;
};

// The texts in `language`; English for any other.
const BoxTexts& box_texts(std::string_view language);

// `replace_question` of `language` about the file `name`.
std::string replace_question(std::string_view language, std::string_view name);

}  // namespace mirvane::shell
