/*
 * Checks the settings parser, the language tables and the question built from them. The parser
 * runs over a table of settings texts, each paired with the look it must give, broken input
 * included. The table checks compare Spanish and Japanese with English position by position, and
 * the last test compares whole sentences.
 */
#include "shell/portable/box_texts.h"

#include <gtest/gtest.h>

#include <array>

namespace mirvane::shell {
namespace {

TEST(BoxTexts, TheLookIsTheSettingsLanguageAndTheme) {
  struct Case {
    const char* settings;
    BoxLook look;
  };
  const Case cases[] = {
      {R"({"language":"es","theme":"light"})", {"es", false}},
      {R"({"language":"ja","theme":"dark"})", {"ja", true}},
      {R"({"language":"ja"})", {"ja", true}},              // dark is the default
      {R"({"language":"fr","theme":"blue"})", {"en", true}},  // neither is one the program knows
      {R"({"language":3,"theme":null})", {"en", true}},
      {R"(["es"])", {"en", true}},
      {"", {"en", true}},                                  // no settings file
      {"{\"language\":\"es\"", {"en", true}},              // not a whole document
  };
  for (const Case& c : cases) EXPECT_EQ(box_look(c.settings), c.look) << c.settings;
}

TEST(BoxTexts, EveryLanguageSaysEveryText) {
  // Puts the fields in one fixed order, so the same index means the same text in all the languages
  // compared.
  const auto all = [](const BoxTexts& t) {
    return std::array{t.ok, t.cancel, t.open, t.save, t.select, t.replace, t.open_title,
                      t.folder_title, t.save_title, t.replace_question};
  };
  const auto en = all(box_texts("en"));
  for (const char* language : {"es", "ja"}) {
    const auto own = all(box_texts(language));
    for (std::size_t i = 0; i < own.size(); ++i) {
      EXPECT_FALSE(own[i].empty()) << language << " " << i;
      // An entry left in English fails here. Even the Japanese OK button passes, since "OK(_O)"
      // differs from "_OK".
      EXPECT_NE(own[i], en[i]) << language << " says " << own[i] << " in English";
    }
  }
  // "de" has no table, so it must give the English texts.
  EXPECT_EQ(box_texts("de").cancel, box_texts("en").cancel);
  EXPECT_EQ(box_texts("es").cancel, "_Cancelar");
  EXPECT_EQ(box_texts("ja").ok, "OK(_O)");
}

TEST(BoxTexts, TheReplaceQuestionNamesTheFileAsItIs) {
  EXPECT_EQ(replace_question("es", "paleta.png"),
            "Ya existe un archivo llamado «paleta.png». ¿Quieres reemplazarlo?");
  // The name holds the placeholder itself and "$&", which regex replacement would expand; both
  // must come out unchanged.
  EXPECT_EQ(replace_question("en", "a {name} $& b.json"),
            "A file named “a {name} $& b.json” already exists. Do you want to replace it?");
  EXPECT_EQ(replace_question("ja", "メモ.json"), "「メモ.json」という名前のファイルはすでにあります。置き換えますか?");
}

}  // namespace
}  // namespace mirvane::shell
