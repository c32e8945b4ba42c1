// The program takes no arguments of its own: everything it needs is built in.
#include "app/startup.h"

int main() { return mirvane::app::run(); }
