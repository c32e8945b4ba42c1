#include <iostream>

#include "app/startup.h"
#include "manifest/front_end/front_end.h"

namespace mirvane::app {

int run() { return run_with(default_startup_steps(&manifest::generated_context), std::cerr); }

}  // namespace mirvane::app
