#include "shell/portable/edit_menu.h"

#include <algorithm>
#include <array>

namespace mirvane::shell {

namespace {

// In EditAction's order: the words GTK's own editing menus say in each language, so a field of
// ours reads as every other field of the desktop does, each item on a key of its own (GTK's
// Spanish puts Cut and Select All both on T).
constexpr std::array<std::string_view, 4> kSpanish{"Cor_tar", "_Copiar", "_Pegar", "_Seleccionar todo"};
constexpr std::array<std::string_view, 4> kEnglish{"Cu_t", "_Copy", "_Paste", "Select _All"};
constexpr std::array<std::string_view, 4> kJapanese{"切り取り(_T)", "コピー(_C)", "貼り付け(_P)", "すべて選択(_A)"};

constexpr std::array<EditAction, 4> kOrder{EditAction::cut, EditAction::copy, EditAction::paste,
                                           EditAction::select_all};

}  // namespace

std::string_view edit_label(EditAction action, std::string_view language) {
  const auto& labels = language == "es" ? kSpanish : language == "ja" ? kJapanese : kEnglish;
  return labels[static_cast<std::size_t>(action)];
}

std::vector<EditItem> edit_menu(std::span<const OfferedEdit> offered, std::string_view language) {
  std::vector<EditItem> menu;
  for (EditAction action : kOrder) {
    const bool applies = std::any_of(offered.begin(), offered.end(), [&](const OfferedEdit& o) {
      return o.action == action && o.enabled;
    });
    if (!applies) continue;
    if (action == EditAction::select_all && !menu.empty()) menu.push_back({.separator = true, .label = {}});
    menu.push_back({.action = action, .label = edit_label(action, language)});
  }
  return menu;
}

}  // namespace mirvane::shell
