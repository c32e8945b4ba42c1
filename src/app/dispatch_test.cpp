// The dispatcher's machinery (argument kinds, rejection texts, run modes, answering once) on a
// small table of echo rows; the name lookup on the application's own table, and the contract
// written from it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include "app/command_table.h"
#include "app/contract/contract.h"
#include "app/invoke_handler.h"
#include "shell/testing/fake_app.h"
#include "shell/testing/recording_responder.h"

using namespace mirvane;
using namespace mirvane::app;
using shell::testing::Answer;
using shell::testing::FakeApp;
using shell::testing::RecordingResponder;

namespace {

std::uint32_t echo_u32(std::uint32_t v) { return v; }
std::int32_t echo_i32(std::int32_t v) { return v; }
double echo_f64(double v) { return v; }
bool echo_flag(bool v) { return v; }
std::string echo_text(std::string v) { return v; }
std::optional<std::string> echo_opt(std::optional<std::string> v) { return v; }
std::vector<std::string> echo_list(std::vector<std::string> v) { return v; }
json::Value echo_any(json::Value v) { return v; }
std::string two(std::uint32_t, std::string b) { return b; }
std::string window_label(CallingWindow w) { return w.label; }
Result<void> fails(shell::AppHandle&) { return make_error("body failed"); }
std::string throws(std::uint32_t) { throw std::runtime_error("disk on fire"); }

std::atomic<bool> g_ran_on_main{true};
Result<std::uint32_t> off_main(shell::AppHandle& app, std::uint32_t v) {
  g_ran_on_main = app.on_main_thread();
  return v;
}

// The serial rows' journal, and a gate that holds the call with n = 0 until opened.
struct SerialJournal {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  std::vector<std::uint32_t> ran;
  bool any_on_main = false;
} g_serial;
std::uint32_t serial_step(shell::AppHandle& app, std::uint32_t n) {
  std::unique_lock lock(g_serial.m);
  if (n == 0) g_serial.cv.wait(lock, [] { return g_serial.open; });
  g_serial.ran.push_back(n);
  if (app.on_main_thread()) g_serial.any_on_main = true;
  return n;
}

constexpr auto kTestRows = sorted_rows(std::array{
    row<&echo_u32>("echo_u32", Mode::main, U32{"n"}),
    row<&echo_i32>("echo_i32", Mode::main, I32{"n"}),
    row<&echo_f64>("echo_f64", Mode::main, F64{"n"}),
    row<&echo_flag>("echo_flag", Mode::main, Flag{"on"}),
    row<&echo_text>("echo_text", Mode::main, Text{"s"}),
    row<&echo_opt>("echo_opt", Mode::main, OptText{"s"}),
    row<&echo_list>("echo_list", Mode::main, TextList{"keys"}),
    row<&echo_any>("echo_any", Mode::main, AnyJson{"data"}),
    row<&two>("two_args", Mode::main, U32{"a"}, Text{"b"}),
    row<&window_label>("window_label", Mode::main, Window{"window"}),
    row<&fails>("fails", Mode::main, App{"appHandle"}),
    row<&throws>("throws", Mode::main, U32{"n"}),
    row<&off_main>("task_u32", Mode::task, App{"appHandle"}, U32{"n"}),
    row<&off_main>("worker_u32", Mode::main_worker, App{"appHandle"}, U32{"n"}),
    row<&throws>("worker_throws", Mode::main_worker, U32{"n"}),
    row<&serial_step>("serial_step", Mode::serial, App{"appHandle"}, U32{"n"}),
});

struct Fixture : testing::Test {
  std::shared_ptr<FakeApp> app = std::make_shared<FakeApp>(FakeApp::MainLoop::pumped);
  Fixture() { app->add_window("main"); }

  std::shared_ptr<RecordingResponder> start(std::string_view name, std::optional<std::string> args,
                                            bool from_window = true) {
    auto responder = std::make_shared<RecordingResponder>();
    shell::InvokeCall call;
    call.command = std::string(name);
    call.args_json = std::move(args);
    call.window_label = "main";
    call.from_webview_window = from_window;
    call.app = app;
    call.responder = responder;
    const CommandRow* r = find_row(kTestRows, name);
    EXPECT_NE(r, nullptr) << name;
    if (r) run_command(*r, std::move(call));
    return responder;
  }

  Answer call(std::string_view name, std::optional<std::string> args, bool from_window = true) {
    auto r = start(name, std::move(args), from_window);
    auto a = r->wait_until(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_TRUE(a.has_value()) << name;
    EXPECT_EQ(r->times_answered(), 1) << name;
    return a.value_or(Answer{false, "<no answer>"});
  }
};

}  // namespace

using Dispatch = Fixture;

TEST_F(Dispatch, ArgumentKindsAcceptTheirValuesAndRejectWithTheReadersCause) {
  struct Case { const char* cmd; const char* args; bool ok; std::string text; };
  const std::string pre_u32 = "invalid args `n` for command `echo_u32`: ";
  const std::string pre_i32 = "invalid args `n` for command `echo_i32`: ";
  const Case cases[] = {
      {"echo_u32", R"({"n":0})", true, "0"},
      {"echo_u32", R"({"n":4294967295})", true, "4294967295"},
      {"echo_u32", R"({"n":4294967296})", false, pre_u32 + "invalid value: integer `4294967296`, expected u32"},
      {"echo_u32", R"({"n":-1})", false, pre_u32 + "invalid value: integer `-1`, expected u32"},
      {"echo_u32", R"({"n":1.5})", false, pre_u32 + "invalid type: floating point `1.5`, expected u32"},
      {"echo_u32", R"({"n":"7"})", false, pre_u32 + "invalid type: string \"7\", expected u32"},
      {"echo_u32", R"({"n":null})", false, pre_u32 + "invalid type: null, expected u32"},
      {"echo_u32", R"({})", false, pre_u32 + "command echo_u32 missing required key n"},
      {"echo_u32", R"([7])", false, pre_u32 + "command echo_u32 missing required key n"},
      {"echo_u32", R"({"n":3,"extra":true})", true, "3"},
      {"echo_i32", R"({"n":-2147483648})", true, "-2147483648"},
      {"echo_i32", R"({"n":2147483647})", true, "2147483647"},
      {"echo_i32", R"({"n":2147483648})", false, pre_i32 + "invalid value: integer `2147483648`, expected i32"},
      {"echo_i32", R"({"n":3.5})", false, pre_i32 + "invalid type: floating point `3.5`, expected i32"},
      {"echo_f64", R"({"n":3})", true, "3.0"},
      {"echo_f64", R"({"n":-10.5})", true, "-10.5"},
      {"echo_f64", R"({"n":"3"})", false, "invalid args `n` for command `echo_f64`: invalid type: string \"3\", expected f64"},
      {"echo_flag", R"({"on":true})", true, "true"},
      {"echo_flag", R"({"on":1})", false, "invalid args `on` for command `echo_flag`: invalid type: integer `1`, expected a boolean"},
      {"echo_text", R"({"s":"a\"b"})", true, R"("a\"b")"},
      {"echo_text", R"({"s":["a"]})", false, "invalid args `s` for command `echo_text`: invalid type: sequence, expected a string"},
      {"echo_opt", R"({})", true, "null"},
      {"echo_opt", R"({"s":null})", true, "null"},
      {"echo_opt", R"({"s":"main"})", true, R"("main")"},
      {"echo_opt", R"({"s":5})", false, "invalid args `s` for command `echo_opt`: invalid type: integer `5`, expected a string"},
      {"echo_list", R"({"keys":["ctrl","z"]})", true, R"(["ctrl","z"])"},
      {"echo_list", R"({"keys":[]})", true, "[]"},
      {"echo_list", R"({"keys":["a",1]})", false, "invalid args `keys` for command `echo_list`: invalid type: integer `1`, expected a string"},
      {"echo_list", R"({"keys":"a"})", false, "invalid args `keys` for command `echo_list`: invalid type: string \"a\", expected a sequence"},
      {"echo_any", R"({"data":null})", true, "null"},
      {"echo_any", R"({"data":{"b":1,"a":[true]}})", true, R"({"a":[true],"b":1})"},
      {"echo_any", R"({})", false, "invalid args `data` for command `echo_any`: command echo_any missing required key data"},
      // Only the first bad argument in the row's order is named.
      {"two_args", R"({"b":7,"a":-1})", false, "invalid args `a` for command `two_args`: invalid value: integer `-1`, expected u32"},
      {"two_args", R"({"a":1})", false, "invalid args `b` for command `two_args`: command two_args missing required key b"},
  };
  for (const auto& c : cases) {
    auto a = call(c.cmd, std::string(c.args));
    EXPECT_EQ(a.ok, c.ok) << c.cmd << " " << c.args << " -> " << a.text;
    EXPECT_EQ(a.text, c.text) << c.cmd << " " << c.args;
  }
}

TEST_F(Dispatch, ABytesPayloadFailsTheFirstArgumentReadFromJson) {
  auto a = call("two_args", std::nullopt);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text,
            "invalid args `a` for command `two_args`: command two_args expected a value for key a but "
            "the IPC call used a bytes payload");
  // A command that reads nothing from the JSON does not care.
  EXPECT_EQ(call("fails", std::nullopt).text, "body failed");
}

TEST_F(Dispatch, TheCallingWindowMustBeAWebviewWindow) {
  EXPECT_EQ(call("window_label", "{}").text, "\"main\"");
  auto a = call("window_label", "{}", /*from_window=*/false);
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.text, "current webview is not a WebviewWindow");
}

TEST_F(Dispatch, BodyErrorsAndEscapedExceptionsAreAnsweredOnce) {
  auto failed = call("fails", "{}");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.text, "body failed");
  auto thrown = call("throws", R"({"n":1})");
  EXPECT_FALSE(thrown.ok);
  EXPECT_EQ(thrown.text, "disk on fire");
}

TEST_F(Dispatch, ATaskAnswersAfterTheHandlerReturnedAndOffTheMainThread) {
  app->hold_tasks(true);
  auto bad = start("task_u32", R"({"n":1.5})");
  auto good = start("task_u32", R"({"n":9})");
  EXPECT_FALSE(bad->answer()) << "the arguments are read by the task, not by the handler";
  EXPECT_FALSE(good->answer());
  g_ran_on_main = true;
  app->hold_tasks(false);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto b = bad->wait_until(deadline);
  auto g = good->wait_until(deadline);
  ASSERT_TRUE(b && g);
  EXPECT_EQ(b->text, "invalid args `n` for command `task_u32`: invalid type: floating point `1.5`, expected u32");
  EXPECT_TRUE(g->ok);
  EXPECT_EQ(g->text, "9");
  EXPECT_FALSE(g_ran_on_main.load());
  EXPECT_EQ(bad->times_answered(), 1);
  EXPECT_EQ(good->times_answered(), 1);
}

// A serial call that waits holds only the serial calls behind it, which then run in the order
// they came, each answered once and off the main thread.
TEST_F(Dispatch, SerialCallsRunOneAtATimeInTheirOrderOffTheMainThread) {
  auto held = start("serial_step", R"({"n":0})");
  auto bad = start("serial_step", R"({"n":-1})");
  std::vector<std::shared_ptr<RecordingResponder>> later;
  for (const char* args : {R"({"n":1})", R"({"n":2})", R"({"n":3})"}) later.push_back(start("serial_step", args));
  EXPECT_EQ(call("echo_u32", R"({"n":5})").text, "5") << "the main thread is not held";
  EXPECT_FALSE(held->answer());
  EXPECT_FALSE(later.back()->answer()) << "nothing overtakes the waiting call";
  {
    std::lock_guard lock(g_serial.m);
    g_serial.open = true;
  }
  g_serial.cv.notify_all();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  ASSERT_TRUE(later.back()->wait_until(deadline));
  ASSERT_TRUE(held->answer() && bad->answer());
  EXPECT_EQ(held->answer()->text, "0");
  EXPECT_EQ(bad->answer()->text, "invalid args `n` for command `serial_step`: invalid value: integer `-1`, expected u32");
  for (std::size_t i = 0; i < later.size(); ++i) {
    ASSERT_TRUE(later[i]->answer());
    EXPECT_EQ(later[i]->answer()->text, std::to_string(i + 1));
    EXPECT_EQ(later[i]->times_answered(), 1);
  }
  std::lock_guard lock(g_serial.m);
  EXPECT_EQ(g_serial.ran, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_FALSE(g_serial.any_on_main);
}

TEST_F(Dispatch, AWorkerBodyIsJoinedBeforeTheAnswerAndAPanicIsReported) {
  g_ran_on_main = true;
  auto r = start("worker_u32", R"({"n":4})");
  ASSERT_TRUE(r->answer()) << "answered before the handler returned";
  EXPECT_EQ(r->answer()->text, "4");
  EXPECT_FALSE(g_ran_on_main.load());

  auto p = start("worker_throws", R"({"n":4})");
  ASSERT_TRUE(p->answer());
  EXPECT_FALSE(p->answer()->ok);
  EXPECT_EQ(p->answer()->text, "Thread panicked");
  EXPECT_EQ(p->times_answered(), 1);
}

TEST(CommandTable, NamesMatchExactlyAndWholly) {
  auto table = command_table();
  std::set<std::string_view> seen;
  for (const auto& r : table) {
    EXPECT_EQ(find_row(table, r.name), &r) << r.name;
    EXPECT_GE(r.name.size(), 8u) << r.name;
    EXPECT_LE(r.name.size(), 26u) << r.name;
    EXPECT_TRUE(seen.insert(r.name).second) << r.name;
  }
  ASSERT_NE(find_row(table, "load_config"), nullptr);
  for (std::string_view miss : {"Load_config", "load_config ", " load_config", "load_confi", "load_configs",
                                "LOAD_CONFIG", ""}) {
    EXPECT_EQ(find_row(table, miss), nullptr) << "[" << miss << "]";
  }
}

TEST(CommandTable, UnknownNamesAreLeftToTheShellUntouched) {
  auto responder = std::make_shared<RecordingResponder>();
  shell::InvokeCall call;
  call.command = "Load_config";
  call.args_json = "{}";
  call.window_label = "main";
  call.app = std::make_shared<FakeApp>();
  call.responder = responder;
  EXPECT_FALSE(app_invoke_handler(std::move(call)));
  EXPECT_EQ(responder->times_answered(), 0);
}

// The contract the front end's tests hold their command table against (app/contract) is this
// table, row for row: a misspelt name or key compiles fine here and fails there.
TEST(CommandTable, TheContractIsTheTable) {
  const json::Value doc = contract::contract_document();
  const json::Value* listed = doc.find("commands");
  ASSERT_TRUE(listed && listed->is_array());
  auto table = command_table();
  ASSERT_EQ(listed->as_array().size(), table.size());
  const char* modes[] = {"main", "task", "main_worker", "serial"};
  for (std::size_t i = 0; i < table.size(); ++i) {
    const CommandRow& r = table[i];
    const json::Value& c = listed->as_array()[i];
    EXPECT_EQ(c.find("name")->as_string(), r.name);
    EXPECT_EQ(c.find("mode")->as_string(), modes[static_cast<int>(r.mode)]) << r.name;
    const auto& args = c.find("args")->as_array();
    ASSERT_EQ(args.size(), r.arg_count) << r.name;
    for (std::size_t a = 0; a < r.arg_count; ++a) {
      EXPECT_EQ(args[a].find("key")->as_string(), r.keys[a]) << r.name;
      EXPECT_EQ(args[a].find("kind")->as_string(), r.kinds[a].name) << r.name;
      // Only the application handle and the calling window come from the shell.
      const bool supplied = r.kinds[a].name == "app" || r.kinds[a].name == "window";
      EXPECT_EQ(args[a].find("from")->as_string(), supplied ? "shell" : "page") << r.name;
    }
  }
}

// How a command runs is the back end's own business, which no front-end copy checks.
TEST(CommandTable, TheCommandsThatLeaveTheMainThread) {
  std::map<std::string_view, Mode> off_main;
  for (const auto& r : command_table())
    if (r.mode != Mode::main) off_main.emplace(r.name, r.mode);
  const std::map<std::string_view, Mode> expected = {
      {"save_palette_png", Mode::task},
      {"get_preview", Mode::task},
      {"import_companion_character", Mode::task},
      {"lupa_start", Mode::task},
      {"lupa_stop", Mode::task},
      {"get_media_info", Mode::main_worker},
      {"init_volume", Mode::serial},
      {"init_volume_readonly", Mode::serial},
      {"get_volume", Mode::serial},
      {"set_volume", Mode::serial},
  };
  EXPECT_EQ(off_main, expected);
}
