// Every window loads the whole embedded front end through the app scheme, decompressing each
// entry per request; this shows what that costs against the first-paint budget of `main`.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "manifest/front_end/front_end.h"
#include "shell/portable/local_files.h"
#include "shell/portable/range.h"

namespace {

using mirvane::manifest::embedded_assets;

void BM_ServeWholeFrontEnd(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const auto& entry : embedded_assets().entries()) {
      auto r = embedded_assets().serve(entry.path);
      benchmark::DoNotOptimize(r);
      bytes += entry.size;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ServeWholeFrontEnd)->Unit(benchmark::kMicrosecond);

void BM_ServeLargestEntry(benchmark::State& state) {
  const mirvane::manifest::Asset* largest = nullptr;
  for (const auto& e : embedded_assets().entries()) {
    if (!largest || e.size > largest->size) largest = &e;
  }
  for (auto _ : state) {
    auto r = embedded_assets().serve(largest->path);
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * largest->size));
  state.SetLabel(std::string(largest->path));
}
BENCHMARK(BM_ServeLargestEntry)->Unit(benchmark::kMicrosecond);

// A media element seeks with one Range request after another; each one resolves the path again.
void BM_LocalFileLookupWithRange(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("mirvane-bench-" + std::to_string(getpid()));
  fs::create_directories(root / "companion");
  std::ofstream(root / "companion" / "idle.webm") << std::string(1 << 20, 'x');
  const mirvane::shell::LocalFileScope scope({root / "res", root / "companion", root / "thumbs"});
  const auto path = (root / "companion" / "idle.webm").string();
  for (auto _ : state) {
    auto decoded = mirvane::shell::decode_url_path(path);
    auto found = scope.resolve(*decoded);
    auto range = mirvane::shell::parse_range("bytes=524288-", found.size);
    benchmark::DoNotOptimize(range);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_LocalFileLookupWithRange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
