// GDK asks the X server where the pointer is with XIQueryPointer, and frees the button mask that
// the call hands back, also when the call failed and handed back nothing: GDK's mask is then what
// its stack held. A query fails on a connection that has broken (the X server gone, while the
// program quits writing what its pages hold: common/display_loss.h), and GTK asks for the pointer
// on its own, from timers the program does not own (a tooltip's, about to show), so the quit died
// in free(). The program file stands in for the call and gives a failed query empty answers, which
// GDK frees without harm. It can go once GDK clears the mask itself (GTK 4 does not yet).
//
// It stands in only here: GDK reaches the call through the global scope, which starts with the
// program file, whereas the application module is loaded with its symbols kept to itself.
#include <dlfcn.h>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

extern "C" Bool XIQueryPointer(Display* display, int deviceid, Window win, Window* root,
                               Window* child, double* root_x, double* root_y, double* win_x,
                               double* win_y, XIButtonState* buttons, XIModifierState* mods,
                               XIGroupState* group) {
  using Query = Bool (*)(Display*, int, Window, Window*, Window*, double*, double*, double*,
                         double*, XIButtonState*, XIModifierState*, XIGroupState*);
  static const auto library = reinterpret_cast<Query>(dlsym(RTLD_NEXT, "XIQueryPointer"));
  if (library && library(display, deviceid, win, root, child, root_x, root_y, win_x, win_y,
                         buttons, mods, group))
    return True;
  *root = *child = 0;
  *root_x = *root_y = *win_x = *win_y = 0;
  *buttons = XIButtonState{};
  *mods = XIModifierState{};
  *group = XIGroupState{};
  return False;
}
