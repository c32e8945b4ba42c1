/*
 * Checks which rows the editing menu has, in what order, and which keys its labels carry. The
 * first test flattens menus to one line with shown() and compares them with a table of offers,
 * then looks at the actions of one menu directly. The second goes through the labels of the three
 * languages and collects the letter after each underscore.
 */
#include "shell/portable/edit_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace mirvane::shell {
namespace {

using A = EditAction;

// The menu as one line: its labels, "|" for a separator.
std::string shown(const std::vector<EditItem>& menu) {
  std::string out;
  for (const EditItem& e : menu) {
    // Nothing has been written before the first row, so the line gets no leading space.
    if (!out.empty()) out += " ";
    out += e.separator ? std::string("|") : std::string(e.label);
  }
  return out;
}

TEST(EditMenu, OnlyTheItemsThatApplyInTheirUsualOrder) {
  struct Case {
    const char* what;
    std::vector<OfferedEdit> offered;
    const char* language;
    const char* menu;
  };
  const Case cases[] = {
      {"a caret, no selection: the engine offers Cut and Copy disabled",
       {{A::cut, false}, {A::copy, false}, {A::paste}, {A::select_all}}, "en", "_Paste | Select _All"},
      {"a selection", {{A::cut}, {A::copy}, {A::paste}, {A::select_all}}, "es",
       "Cor_tar _Copiar _Pegar | _Seleccionar todo"},
      {"the engine's own order and an item twice change nothing",
       {{A::select_all}, {A::paste}, {A::copy}, {A::cut}, {A::paste}}, "ja",
       "切り取り(_T) コピー(_C) 貼り付け(_P) | すべて選択(_A)"},
      {"in Japanese, with Cut and Copy disabled", {{A::cut, false}, {A::copy, false}, {A::paste}, {A::select_all}},
       "ja", "貼り付け(_P) | すべて選択(_A)"},
      {"Select All alone needs no separator", {{A::paste, false}, {A::select_all}}, "en", "Select _All"},
      {"nothing to do: no menu", {{A::cut, false}, {A::paste, false}}, "en", ""},
      {"nothing offered", {}, "es", ""},
      {"a language the program does not speak", {{A::paste}}, "fr", "_Paste"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(edit_menu(c.offered, c.language)), c.menu) << c.what;

  // shown() leaves the actions out, so this menu is checked by field. Copy and Select All give
  // three rows because the separator counts as one.
  const auto menu = edit_menu(std::vector<OfferedEdit>{{A::copy}, {A::select_all}}, "en");
  // ASSERT ends the test on a wrong size, before the indexing below could run past the end.
  ASSERT_EQ(menu.size(), 3u);
  EXPECT_EQ(menu[0].action, A::copy);
  EXPECT_TRUE(menu[1].separator);
  EXPECT_EQ(menu[2].action, A::select_all);
}

TEST(EditMenu, EveryLanguageSaysEveryItemWithOneKeyOfItsOwn) {
  for (const char* language : {"es", "en", "ja"}) {
    std::vector<char> keys;
    for (A action : {A::cut, A::copy, A::paste, A::select_all}) {
      const std::string label(edit_label(action, language));
      SCOPED_TRACE(std::string(language) + ": " + label);
      const auto at = label.find('_');
      // Also guards label[at + 1] below: with npos, at + 1 would wrap to 0 and take the first
      // character for the key.
      ASSERT_NE(at, std::string::npos) << "no key";
      EXPECT_EQ(label.find('_', at + 1), std::string::npos) << "two keys";
      // The key is the character after the underscore: "Cor_tar" gives 't' and "コピー(_C)" gives
      // 'C'.
      keys.push_back(label[at + 1]);
      // The string_view makes this a comparison of text; two char pointers would be compared by
      // address. English is left out because it would be compared with itself.
      if (std::string_view(language) != "en") {
        EXPECT_NE(label, edit_label(action, "en"));
      }
    }
    // adjacent_find sees equal neighbours only, so the keys are sorted first to bring duplicates
    // together.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end()) << language << ": two items on one key";
  }
}

}  // namespace
}  // namespace mirvane::shell
