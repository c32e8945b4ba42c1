// The cost of a call through the dispatcher: the name lookup alone, a whole animation step of a
// pinned note (lookup, argument reading, the move, the answer), and a palettes save, which holds
// the main thread for its file work (write, flush to disk, rename).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "app/command_table.h"
#include "app/invoke_handler.h"
#include "json/parse.h"
#include "shell/testing/fake_app.h"
#include "shell/testing/recording_responder.h"

using namespace mirvane;

namespace {

void BM_FindRow(benchmark::State& state) {
  auto table = app::command_table();
  std::vector<std::string> names;
  for (const auto& r : table) names.emplace_back(r.name);
  names.emplace_back("Load_config");
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::find_row(table, names[i]));
    if (++i == names.size()) i = 0;
  }
}
BENCHMARK(BM_FindRow);

shell::InvokeCall make_call(const std::shared_ptr<shell::testing::FakeApp>& a, const char* cmd,
                            std::string args) {
  shell::InvokeCall call;
  call.command = cmd;
  call.args_json = std::move(args);
  call.window_label = "stikka-1";
  call.app = a;
  call.responder = std::make_shared<shell::testing::RecordingResponder>();
  return call;
}

void BM_TweenStepCall(benchmark::State& state) {
  auto a = std::make_shared<shell::testing::FakeApp>(shell::testing::FakeApp::MainLoop::pumped);
  a->keep_journal(false);
  a->add_window("stikka-1");
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        app::app_invoke_handler(make_call(a, "stik_tween_step", R"({"x":812.5,"y":40.25,"w":220,"h":180})")));
  }
}
BENCHMARK(BM_TweenStepCall);

void BM_SavePalettesCall(benchmark::State& state) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "dispatch-bench-XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(tmpl.data());
  auto a = std::make_shared<shell::testing::FakeApp>(shell::testing::FakeApp::MainLoop::pumped);
  a->keep_journal(false);
  a->set_folder(shell::Folder::AppData, dir / "com.mirvane.app");
  a->set_folder(shell::Folder::LocalData, dir / "cache");
  a->set_folder(shell::Folder::Resource, dir);
  a->add_window("palette");
  // Ten palettes of twenty colours: a well-used document.
  std::string doc = R"({"data":{"active":0,"palettes":[)";
  for (int p = 0; p < 10; ++p) {
    doc += (p ? "," : "") + std::string(R"({"name":"Paleta )") + std::to_string(p) + R"(","colors":[)";
    for (int c = 0; c < 20; ++c) doc += (c ? "," : "") + std::string(R"("#A1B2C3")");
    doc += "]}";
  }
  doc += "]}}";
  for (auto _ : state) {
    benchmark::DoNotOptimize(app::app_invoke_handler(make_call(a, "save_palettes", doc)));
    state.PauseTiming();
    a->take_events();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SavePalettesCall)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
