// The menu a right click opens in a field the user types in: the editing items the engine can
// carry out there, with labels in the settings' language. The engine's own labels follow the
// system's locale, not the language the user chose, and its menu also offers a browser's items
// (Back, Reload, Inspect Element), spelling suggestions and input methods, none of which belong
// to a field of ours.
//
// Labels with an underscore mark the key that picks the item while the menu is open (GTK's
// mnemonics). Pure functions; any thread.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace mirvane::shell {

enum class EditAction { cut, copy, paste, select_all };

// An editing item as the engine offers it at the click: disabled where it would do nothing (Cut
// and Copy without a selection).
struct OfferedEdit {
  EditAction action;
  bool enabled = true;
};

// One row of the menu: an item, or a separator between groups.
struct EditItem {
  bool separator = false;
  EditAction action = EditAction::paste;  // an item's; unused for a separator
  std::string_view label;                 // an item's, in the menu's language
  bool operator==(const EditItem&) const = default;
};

// The menu for what the engine offers: the items of the four it offers enabled, in the order a
// desktop program has them (Cut, Copy, Paste, then Select All apart), each once; empty when none
// applies, and then no menu is shown. Labels in `language` ("es", "en" or "ja"; English for any
// other).
std::vector<EditItem> edit_menu(std::span<const OfferedEdit> offered, std::string_view language);

// The label of `action` in `language`.
std::string_view edit_label(EditAction action, std::string_view language);

}  // namespace mirvane::shell
