/*
 * Keeps the dialog texts in constant tables, one per language, and picks between them by language
 * code. box_look turns the settings text into a language code and a dark flag, starting from the
 * defaults and overwriting a field when a usable value is found. box_texts takes such a code and
 * returns a reference to a table with static storage, so the caller has nothing to free.
 * replace_question uses the same lookup and puts the file name into that table's template.
 */
#include "shell/portable/box_texts.h"

#include "json/parse.h"

namespace mirvane::shell {

namespace {

constexpr BoxTexts kSpanish{
    .ok = "_Aceptar",
    .cancel = "_Cancelar",
    .open = "_Abrir",
    .save = "_Guardar",
    .select = "_Seleccionar",
    .replace = "_Reemplazar",
    .open_title = "Abrir archivo",
    .folder_title = "Seleccionar carpeta",
    .save_title = "Guardar archivo",
    .replace_question = "Ya existe un archivo llamado «{name}». ¿Quieres reemplazarlo?",
};

constexpr BoxTexts kEnglish{
    .ok = "_OK",
    .cancel = "_Cancel",
    .open = "_Open",
    .save = "_Save",
    .select = "_Select",
    .replace = "_Replace",
    .open_title = "Open File",
    .folder_title = "Select Folder",
    .save_title = "Save File",
    .replace_question = "A file named “{name}” already exists. Do you want to replace it?",
};

constexpr BoxTexts kJapanese{
    .ok = "OK(_O)",
    .cancel = "キャンセル(_C)",
    .open = "開く(_O)",
    .save = "保存(_S)",
    .select = "選択(_S)",
    .replace = "置き換える(_R)",
    .open_title = "ファイルを開く",
    .folder_title = "フォルダーを選択",
    .save_title = "ファイルを保存",
    .replace_question = "「{name}」という名前のファイルはすでにあります。置き換えますか?",
};

}  // namespace

BoxLook box_look(std::string_view settings) {
  BoxLook look;
  auto doc = json::parse(settings);
  if (!doc || !doc->is_object()) return look;
  if (const json::Value* l = doc->find("language"); l && l->is_string()) {
    const std::string& lang = l->as_string();
    // A code outside this list leaves the default in place, so look.language is a code that
    // box_texts has a table for.
    if (lang == "es" || lang == "en" || lang == "ja") look.language = lang;
  }
  if (const json::Value* t = doc->find("theme"); t && t->is_string())
    look.dark = t->as_string() != "light";
  return look;
}

const BoxTexts& box_texts(std::string_view language) {
  if (language == "es") return kSpanish;
  if (language == "ja") return kJapanese;
  return kEnglish;
}

std::string replace_question(std::string_view language, std::string_view name) {
  const std::string_view q = box_texts(language).replace_question;
  std::string out;
  const auto at = q.find("{name}");
  out.append(q.substr(0, at));
  // Without a placeholder, substr(0, npos) has already copied the whole text; going on would wrap
  // at + 6 round to 5 and append part of it again.
  if (at == std::string_view::npos) return out;
  out.append(name);
  // 6 is the length of "{name}". The inserted name is not searched again, so a placeholder inside
  // it stays as typed.
  out.append(q.substr(at + 6));
  return out;
}

}  // namespace mirvane::shell
