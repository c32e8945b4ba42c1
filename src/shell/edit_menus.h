// The menu of a right click in a field the user types in (a note, a palette's name, a link, the
// settings window's fields), on any page of ours or a page in its frame: the engine's own menu cut
// down to the editing items it can carry out at the click, relabelled in the settings' language
// (edit_menu, portable/edit_menu.h) and drawn in the settings' theme. The items stay the engine's
// own stock actions, so it carries the chosen one out in the frame and the field that were
// clicked, as it would its own.
//
// Main thread, from the view's "context-menu" signal. Nothing fails: a target that is no field, or
// a field where nothing applies, gets no menu.
#pragma once

#include <string_view>

#include "shell/compat.h"
#include "shell/portable/box_texts.h"

namespace mirvane::shell {

// Makes `menu` the editing menu of the field `hit` found and answers true, so the engine shows
// it; answers false (the menu untouched, to be turned away) when `hit` is no editable field or no
// editing item applies there. `label` names the window, for the test builds' trace.
bool make_edit_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, const BoxLook& look,
                    std::string_view label);

}  // namespace mirvane::shell
