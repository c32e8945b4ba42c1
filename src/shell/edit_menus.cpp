#include "shell/edit_menus.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "shell/facilities/dialogs.h"
#include "shell/portable/edit_menu.h"

namespace mirvane::shell {

namespace {

std::optional<EditAction> edit_action(WebKitContextMenuAction stock) {
  switch (stock) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT: return EditAction::cut;
    case WEBKIT_CONTEXT_MENU_ACTION_COPY: return EditAction::copy;
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE: return EditAction::paste;
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL: return EditAction::select_all;
    default: return std::nullopt;
  }
}

WebKitContextMenuAction stock_action(EditAction action) {
  switch (action) {
    case EditAction::cut: return WEBKIT_CONTEXT_MENU_ACTION_CUT;
    case EditAction::copy: return WEBKIT_CONTEXT_MENU_ACTION_COPY;
    case EditAction::paste: return WEBKIT_CONTEXT_MENU_ACTION_PASTE;
    case EditAction::select_all: break;
  }
  return WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
}

}  // namespace

bool make_edit_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, const BoxLook& look,
                    [[maybe_unused]] std::string_view label) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return false;
  // Whether an item would do anything is the engine's to know (a selection, a password field):
  // its own items say so in their actions' enabled state.
  std::vector<OfferedEdit> offered;
  for (GList* i = webkit_context_menu_get_items(menu); i; i = i->next) {
    auto* item = WEBKIT_CONTEXT_MENU_ITEM(i->data);
    const auto action = edit_action(webkit_context_menu_item_get_stock_action(item));
    if (!action) continue;
    GAction* state = webkit_context_menu_item_get_gaction(item);
    offered.push_back({*action, !state || g_action_get_enabled(state)});
  }
  const std::vector<EditItem> rows = edit_menu(offered, look.language);
  if (rows.empty()) return false;
  webkit_context_menu_remove_all(menu);
  for (const EditItem& row : rows) {
    webkit_context_menu_append(
        menu, row.separator ? webkit_context_menu_item_new_separator()
                            : webkit_context_menu_item_new_from_stock_action_with_label(
                                  stock_action(row.action), std::string(row.label).c_str()));
  }
  // The menu is a GTK menu of the program's: it takes the theme as the shell's boxes do.
  apply_box_theme(look);
#ifdef MIRVANE_TEST_HOOKS
  // What the menu says, for the tests: nothing outside the program can read a GTK menu's labels.
  std::string said;
  for (const EditItem& row : rows) {
    if (row.separator) continue;
    if (!said.empty()) said += '|';
    said += row.label;
  }
  std::fprintf(stderr, "mirvane-edit-menu %.*s %s\n", static_cast<int>(label.size()), label.data(),
               said.c_str());
#endif
  return true;
}

}  // namespace mirvane::shell
