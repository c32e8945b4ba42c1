#include <iostream>

#include "app/entry.h"
#include "app/startup.h"
#include "manifest/front_end/front_end.h"

namespace mirvane::app {

int run(std::optional<shell::EarlyWindow> early, int instance_socket) {
  return run_with(
      default_startup_steps(&manifest::generated_context, std::move(early), instance_socket),
      std::cerr);
}

}  // namespace mirvane::app

extern "C" int mirvane_run(const MirvaneEarly* early) {
  std::optional<mirvane::shell::EarlyWindow> handed;
  if (early && early->window)
    handed = mirvane::shell::EarlyWindow{early->window, mirvane::app::kFrameWindow, early->frame};
  return mirvane::app::run(std::move(handed), early ? early->instance_socket : -1);
}
