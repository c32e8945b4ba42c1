// Drawer previews per second for 200 distinct pictures, through the task runtime: cold (every
// preview rendered by the real Linux ways) with one worker and with one per processor, then
// warm (every request a cache hit). Also the work of one warm hit, measured on one thread.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/previews/previews.h"
#include "commands/previews/render.h"
#include "shell/task_pool.h"
#include "shell/testing/fake_app.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace mirvane;

namespace {

constexpr int kFiles = 200;
constexpr std::uint32_t kSize = 128;

std::vector<std::string> make_pictures(const fs::path& dir) {
  fs::create_directories(dir);
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    GdkPixbuf* p = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 640, 480);
    guchar* px = gdk_pixbuf_get_pixels(p);
    const int stride = gdk_pixbuf_get_rowstride(p);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        guchar* q = px + y * stride + x * 3;
        q[0] = static_cast<guchar>(x + i);
        q[1] = static_cast<guchar>(y * 2 + i);
        q[2] = static_cast<guchar>((x ^ y) + i * 7);
      }
    }
    const fs::path file = dir / ("picture-" + std::to_string(i) + ".png");
    gdk_pixbuf_save(p, file.c_str(), "png", nullptr, nullptr);
    g_object_unref(p);
    paths.push_back(file.string());
  }
  return paths;
}

// All 200 requests spawned at once on `pool`; the wall time until the last has answered.
// `decode_only`: only the picture-decoding way, to see our own rendering's scaling apart from
// the desktop thumbnailers' sandbox start-up.
double run_all(shell::TaskPool& pool, const shell::AppPtr& app, const std::vector<std::string>& files,
               int* answered, bool decode_only = false) {
  std::mutex m;
  std::condition_variable cv;
  int left = static_cast<int>(files.size());
  std::atomic<int> with_preview{0};
  const auto start = Clock::now();
  for (const auto& f : files) {
    pool.spawn([&, f] {
      commands::previews::PreviewRenderers ways;
      ways.decoded_image = commands::previews::render_decoded_image;
      auto r = decode_only ? commands::previews::get_preview_with(*app, f, kSize, ways, false)
                           : commands::previews::get_preview(app, f, kSize);
      if (r.ok() && r->has_value()) ++with_preview;
      std::lock_guard l(m);
      if (--left == 0) cv.notify_one();
    });
  }
  std::unique_lock l(m);
  cv.wait(l, [&] { return left == 0; });
  *answered = with_preview;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The machine's own parallel headroom: the same pure computation on 1 and on `workers` threads
// (a shared or quota-limited machine shows little), to read the cold ratios against.
double cpu_speedup(unsigned workers) {
  auto burn = [] {
    volatile std::uint64_t s = 0;
    for (std::uint64_t i = 0; i < 60'000'000; ++i) s = s + i;
  };
  auto t = Clock::now();
  burn();
  const double one = std::chrono::duration<double>(Clock::now() - t).count();
  t = Clock::now();
  std::vector<std::thread> ts;
  for (unsigned i = 0; i < workers; ++i) ts.emplace_back(burn);
  for (auto& th : ts) th.join();
  const double all = std::chrono::duration<double>(Clock::now() - t).count();
  return workers * one / all;
}

}  // namespace

int main() {
  char tmpl[] = "/tmp/mirvane-bench-previews-XXXXXX";
  const fs::path root = mkdtemp(tmpl);
  // The desktop's thumbnailers keep their own cache under $XDG_CACHE_HOME: a private one, so
  // every cold run really renders and nothing of the user's is touched.
  setenv("XDG_CACHE_HOME", (root / "xdg-cache").c_str(), 1);
  const auto files = make_pictures(root / "pictures");
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  // The figures go to the original standard output; the render log line of every preview
  // goes nowhere.
  FILE* out = fdopen(dup(STDOUT_FILENO), "w");
  if (!std::freopen("/dev/null", "w", stdout)) return 1;

  auto app_for = [&](const std::string& name) {
    auto app = std::make_shared<shell::testing::FakeApp>();
    app->set_folder(shell::Folder::LocalData, root / name);
    return app;
  };

  double cold1, coldN, warmN, dec1, decN;
  int ok1 = 0, okN = 0, okW = 0, okd1 = 0, okdN = 0;
  {
    shell::TaskPool one(1);
    cold1 = run_all(one, app_for("local-1"), files, &ok1);
    dec1 = run_all(one, app_for("local-d1"), files, &okd1, true);
  }
  shell::TaskPool pool(cores);
  decN = run_all(pool, app_for("local-dn"), files, &okdN, true);
  auto app = app_for("local-n");
  coldN = run_all(pool, app, files, &okN);
  warmN = run_all(pool, app, files, &okW);

  // One warm hit's own work: the same 200 hits one after another on this thread.
  std::vector<double> hits;
  for (int round = 0; round < 5; ++round) {
    for (const auto& f : files) {
      const auto t = Clock::now();
      (void)commands::previews::get_preview(app, f, kSize);
      hits.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t).count());
    }
  }
  std::sort(hits.begin(), hits.end());
  double sum = 0;
  for (double h : hits) sum += h;

  std::fprintf(out, "previews of %d distinct 640x480 PNG files at %u px (%u workers)\n", kFiles,
               kSize, cores);
  std::fprintf(out, "  cold, 1 worker:   %8.1f previews/s  (%d answered with a preview)\n",
               kFiles / cold1, ok1);
  std::fprintf(out, "  cold, %2u workers: %8.1f previews/s  (x%.2f over 1 worker; %d answered)\n",
               cores, kFiles / coldN, cold1 / coldN, okN);
  std::fprintf(out, "  cold, decoding way only: %.1f previews/s on 1 worker, %.1f on %u (x%.2f)\n",
               kFiles / dec1, kFiles / decN, cores, dec1 / decN);
  std::fprintf(out, "  warm, %2u workers: %8.1f previews/s  (%d answered)\n", cores, kFiles / warmN, okW);
  std::fprintf(out, "  warm hit, one thread: mean %.1f us, median %.1f us, p99 %.1f us\n",
               sum / hits.size(), hits[hits.size() / 2], hits[hits.size() * 99 / 100]);
  std::fprintf(out, "  machine reference: pure computation on %u threads runs x%.2f faster than on 1\n",
               cores, cpu_speedup(cores));
  std::fprintf(out, "targets: a warm hit under 1000 us of work; cold throughput growing with the workers\n");
  std::fprintf(out, "note: the desktop's thumbnailers run sandboxed (bwrap); creating the sandbox's\n"
                    "      namespaces is serialised by the kernel, which bounds the full cold figure\n");
  std::fclose(out);
  fs::remove_all(root);
  return 0;
}
