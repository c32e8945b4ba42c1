// mirvane_write_contract PATH: writes the contract (contract.h) to PATH. The build runs it and
// stops when it fails: exit 1 with the reason on standard error, 2 for a wrong command line.
#include <cstdio>

#include "app/contract/contract.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CONTRACT.json\n", argv[0]);
    return 2;
  }
  auto written = mirvane::app::contract::write_contract(argv[1]);
  if (!written) {
    std::fprintf(stderr, "%s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
