// Runs the bridge script in a bare JavaScriptCore context with a stand-in message handler, so the
// page side of the protocol is checked without a display.
#include "shell/bridge_script.h"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <string>

#include "json/write.h"

namespace mirvane::shell {
namespace {

constexpr const char* kStubs = R"JS(
  var window = globalThis;
  var posted = [];  // what reached the handler, as it was posted
  var sent = [];    // the same, read back
  var replies = [];  // how the engine settles each post: a value, or rejects(reason)
  var rejects = (reason) => ({ rejects: reason });
  window.webkit = { messageHandlers: { mirvane: { postMessage(m) {
    posted.push(m);
    sent.push(JSON.parse(m));
    const r = replies.shift();
    const rejected = typeof r === "object" && r !== null && "rejects" in r;
    return rejected ? Promise.reject(r.rejects) : Promise.resolve(r);
  } } } };
  var handlers = { body: [], document: [] };
  var document = {
    body: { addEventListener(type, fn) { if (type === "click") handlers.body.push(fn); } },
    addEventListener(type, fn) { if (type === "click") handlers.document.push(fn); },
  };
  var location = { href: "app://localhost/index.html" };
  class Element {}
  class URL {
    constructor(h) { this.href = h; this.protocol = h.slice(0, h.indexOf(":") + 1); }
  }
  // A click on a link, bubbling from the body up to the document.
  function click(href, target, mods) {
    const a = new Element();
    a.href = href;
    a.target = target;
    a.closest = (sel) => (sel === "a[href]" ? a : null);
    const e = Object.assign({ button: 0, target: a, defaultPrevented: false,
      preventDefault() { this.defaultPrevented = true; } }, mods || {});
    for (const fn of handlers.body) fn(e);
    for (const fn of handlers.document) fn(e);
    return e.defaultPrevented;
  }
  var console = { error() {}, warn() {} };
)JS";

class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = jsc_context_new();
    run(kStubs);
    // The shell's answer as the engine hands it to the page: a rejection, its message tagged.
    run("var answer = (s) => rejects(new Error(" + json::quote(kReplyTag) + " + s));");
  }
  void TearDown() override { g_object_unref(ctx_); }
  std::string run(const std::string& src) {
    JSCValue* v = jsc_context_evaluate(ctx_, src.c_str(), -1);
    if (JSCException* e = jsc_context_get_exception(ctx_)) {
      std::string msg = jsc_exception_get_message(e);
      jsc_context_clear_exception(ctx_);
      g_object_unref(v);
      return "exception: " + msg;
    }
    gchar* s = jsc_value_to_string(v);
    std::string out = s ? s : "";
    g_free(s);
    g_object_unref(v);
    return out;
  }
  JSCContext* ctx_ = nullptr;
};

TEST_F(Bridge, CallsCarryTheKeyAndRepliesSettleAsValuesOrErrorTexts) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  // A label with quotes and a line separator cannot break out of its literal.
  ASSERT_EQ(run(bridge_script(key, "we\"ird\u2028label", {LinkHandling::Opener, LinkHandling::ProcessShell})),
            "undefined");
  EXPECT_EQ(run("window.__MIRVANE__.label"), "we\"ird\u2028label");
  run(R"JS(
    var out = {};
    replies.push(answer('r{"width":400,"height":200}'), answer('eCommand nope not found'),
                 answer('rnull'), 42);
    __MIRVANE__.invoke("plugin:window|inner_size").then(v => out.size = v.width + "x" + v.height);
    __MIRVANE__.invoke("nope", {a: 1}).catch(e => out.err = e);
    __MIRVANE__.invoke("load_config").then(v => out.nul = v);
    __MIRVANE__.invoke("odd").catch(e => out.odd = e);
  )JS");
  EXPECT_EQ(run("JSON.stringify(sent)"),
            "[{\"key\":\"" + key + "\",\"cmd\":\"plugin:window|inner_size\",\"args\":{}},"
            "{\"key\":\"" + key + "\",\"cmd\":\"nope\",\"args\":{\"a\":1}},"
            "{\"key\":\"" + key + "\",\"cmd\":\"load_config\",\"args\":{}},"
            "{\"key\":\"" + key + "\",\"cmd\":\"odd\",\"args\":{}}]");
  EXPECT_EQ(run("JSON.stringify(out)"),
            R"({"size":"400x200","err":"Command nope not found","nul":null,"odd":"invalid reply"})");
  // Each call is posted as one text.
  EXPECT_EQ(run("posted.every(m => typeof m === 'string')"), "true");
  // The page cannot swap the bridge object, and the key is not reachable from it.
  EXPECT_EQ(run("window.__MIRVANE__ = 1; typeof window.__MIRVANE__"), "object");
  EXPECT_EQ(run("JSON.stringify(Object.keys(window.__MIRVANE__).sort())"),
            R"(["emit","emitTo","invoke","label","listen","onClosing","unlisten"])");
}

// Each way the engine can settle a post, and what the page's call sees: the shell's answers (made
// by bridge_reply, bytes that are not UTF-8 among them) as the value or the error text, every other
// rejection as it came, and a post settled with no answer as "invalid reply".
TEST_F(Bridge, EachSettlingOfAPostReachesTheCallAsThePageSawItBefore) {
  run(bridge_script("k", "main", {}));
  auto shell = [](Settled how, std::string_view text) {
    return "rejects(new Error(" + json::quote(bridge_reply(how, text)) + "))";
  };
  struct Case {
    std::string engine;  // how the engine settles the post (script)
    std::string seen;    // how the call settles, as the script below writes it
  };
  const Case cases[] = {
      {shell(Settled::Resolved, R"({"a":[1,"é",null],"b":"x\u0041"})"),
       R"(ok {"a":[1,"é",null],"b":"xA"})"},
      {shell(Settled::Resolved, "null"), "ok null"},
      {shell(Settled::Rejected, "Command nope not found"), "text Command nope not found"},
      {shell(Settled::Rejected, ""), "text "},
      // A path that is not UTF-8, in a value and in an error text.
      {shell(Settled::Resolved, "{\"path\":\"/a/\xff\xfe.png\",\"n\":2}"),
       "ok {\"path\":\"/a/\xEF\xBF\xBD\xEF\xBF\xBD.png\",\"n\":2}"},
      {shell(Settled::Rejected, "cannot read /a/\xc3(x: No such file"),
       "text cannot read /a/\xEF\xBF\xBD(x: No such file"},
      // The shell's refusals and the engine's own failures are the engine's errors, as they were.
      {"rejects(new Error('invalid invoke key'))", "Error invalid invoke key"},
      {"rejects(new TypeError('Failed same-origin check.'))", "Error Failed same-origin check."},
      {"rejects(new Error('mirvane-reply:rnull'))", "Error mirvane-reply:rnull"},
      {"rejects(" + json::quote(std::string(kReplyTag) + "rnull") + ")",
       "text " + std::string(kReplyTag) + "rnull"},
      // Released unanswered: the engine resolves the post with no value.
      {"undefined", "text invalid reply"},
      {"42", "text invalid reply"},
  };
  for (const Case& c : cases) {
    run("var seen = null; replies.push(" + c.engine + ");"
        "__MIRVANE__.invoke('load_config').then("
        "  (v) => { seen = 'ok ' + JSON.stringify(v); },"
        "  (e) => { seen = e instanceof Error ? 'Error ' + e.message : 'text ' + e; });");
    EXPECT_EQ(run("seen"), c.seen) << c.engine;
  }
}

TEST_F(Bridge, ArgumentsGoOutAsJsonHasThemOrTheCallIsRefusedAtOnce) {
  run(bridge_script("k", "main", {}));
  run(R"JS(
    var out = {};
    var settle = (name) => (p) => p.then(v => out[name] = "ok " + JSON.stringify(v),
                                         e => out[name] = "refused " + e);
    for (let i = 0; i < 9; ++i) replies.push(answer('rnull'));
    var cyclic = { a: 1 }; cyclic.self = cyclic;
    settle("fn")(__MIRVANE__.invoke("save_notes", { data: { f: () => 1, n: 1 } }));
    settle("mapped")(__MIRVANE__.invoke("save_notes", { data: { a: NaN, b: Infinity, c: undefined, d: [undefined] } }));
    settle("cyclic")(__MIRVANE__.invoke("save_notes", { data: cyclic }));
    settle("bigint")(__MIRVANE__.invoke("save_notes", { data: { n: 10n } }));
    settle("throws")(__MIRVANE__.invoke("save_notes", { data: { toJSON() { throw new Error("nope"); } } }));
    settle("whole")(__MIRVANE__.invoke("save_notes", () => 1));
    var deep = (n) => { let a = []; for (let i = 1; i < n; i++) a = [a]; return { data: a }; };
    settle("deepest")(__MIRVANE__.invoke("save_notes", deep(19999)));
    settle("deeper")(__MIRVANE__.invoke("save_notes", deep(20000)));
    var shared = { s: 1 };
    settle("shared")(__MIRVANE__.invoke("save_notes", { data: [shared, shared] }));
  )JS");
  EXPECT_EQ(run("out.fn"), "ok null");
  EXPECT_EQ(run("out.cyclic"),
            "refused invalid args for command `save_notes`: JSON.stringify cannot serialize cyclic structures.");
  EXPECT_EQ(run("out.bigint"),
            "refused invalid args for command `save_notes`: JSON.stringify cannot serialize BigInt.");
  EXPECT_EQ(run("out.throws"), "refused invalid args for command `save_notes`: nope");
  EXPECT_EQ(run("out.deeper"), "refused invalid args for command `save_notes`: nested deeper than 20000 levels");
  // Only the calls that could be written went out, as JSON writes them.
  EXPECT_EQ(run("posted.length"), "5");
  EXPECT_EQ(run("posted.every(m => typeof m === 'string')"), "true");
  EXPECT_EQ(run("JSON.stringify([sent[0].args, sent[1].args, 'args' in sent[2], sent[4].args])"),
            R"([{"data":{"n":1}},{"data":{"a":null,"b":null,"d":[null]}},false,{"data":[{"s":1},{"s":1}]}])");
  EXPECT_EQ(run("sent[3].args.data.length"), "1");
}

TEST_F(Bridge, ListenersRegisterOncePerEventAndReceiveDeliveries) {
  run(bridge_script("k", "main", {}));
  run(R"JS(
    var got = [];
    for (let i = 0; i < 4; ++i) replies.push(answer('rnull'));
    var ids = [];
    __MIRVANE__.listen("config-updated", e => got.push("a:" + JSON.stringify(e))).then(id => ids.push(id));
    __MIRVANE__.listen("config-updated", e => got.push("b:" + e.payload.n)).then(id => ids.push(id));
  )JS");
  EXPECT_EQ(run("sent.map(m => m.cmd + ' ' + JSON.stringify(m.args)).join('|')"),
            "plugin:event|listen {\"event\":\"config-updated\"}");
  run(R"JS(__mirvaneDeliver("config-updated", '{"n":7}'); __mirvaneDeliver("other", "1");)JS");
  EXPECT_EQ(run("got.join('|')"),
            R"(a:{"event":"config-updated","payload":{"n":7}}|b:7)");
  run("__MIRVANE__.unlisten(ids[0]); __MIRVANE__.unlisten(ids[1]);");
  EXPECT_EQ(run("sent.map(m => m.cmd).join('|')"), "plugin:event|listen|plugin:event|unlisten");
  run("__mirvaneDeliver('config-updated', '1')");
  EXPECT_EQ(run("got.length"), "2");
}

// The shell awaits window.__mirvaneClosing before a window goes: each step the page registered,
// in order, each waited for, and one that fails stops none of the others.
TEST_F(Bridge, ClosingStepsRunOneAfterAnotherAndAFailedOneStopsNone) {
  run(bridge_script("k", "main", {}));
  run(R"JS(
    var steps = [];
    var release;
    __MIRVANE__.onClosing(async (r) => {
      steps.push("a " + r);
      await new Promise((done) => { release = done; });
      steps.push("a done");
    });
    __MIRVANE__.onClosing(() => { steps.push("b"); throw new Error("b failed"); });
    var forget = __MIRVANE__.onClosing(() => steps.push("forgotten"));
    __MIRVANE__.onClosing((r) => steps.push("c " + r));
    forget();
    var answer = "none yet";
    __mirvaneClosing("outside").then((v) => { answer = String(v); });
  )JS");
  EXPECT_EQ(run("steps.join('|') + ' / ' + answer"), "a outside / none yet");
  run("release()");
  EXPECT_EQ(run("steps.join('|') + ' / ' + answer"), "a outside|a done|b|c outside / null");
  EXPECT_EQ(run("window.__mirvaneClosing = 1; typeof window.__mirvaneClosing"), "function");
}

TEST_F(Bridge, LinkHandlingSendsOutwardLinksToTheShellFirstThenTheOpener) {
  run(bridge_script("k", "main", {LinkHandling::Opener, LinkHandling::ProcessShell}));
  run("for (let i = 0; i < 20; ++i) replies.push(answer('rnull'));");
  struct Case {
    const char* click;
    const char* sent;  // the command posted, "" for none
    bool cancelled;
  };
  for (const auto& c : std::initializer_list<Case>{
           {"click('https://example.org/', '_blank')", "plugin:shell|open https://example.org/", true},
           {"click('mailto:a@b.c', '_blank', {altKey: true})", "plugin:shell|open mailto:a@b.c", true},
           {"click('https://example.org/', '', {ctrlKey: true})",
            "plugin:opener|open_url https://example.org/", true},
           {"click('tel:123', '', {shiftKey: true})", "plugin:opener|open_url tel:123", true},
           {"click('https://example.org/', '', {ctrlKey: true, altKey: true})", "", false},
           {"click('https://example.org/', '', {ctrlKey: true, button: 1})", "", false},
           {"click('https://example.org/', '')", "", false},
           {"click('file:///etc/passwd', '_blank')", "", false},
           {"click('app://localhost/x', '', {ctrlKey: true})", "", false},
       }) {
    run("sent.length = 0");
    EXPECT_EQ(run(c.click), c.cancelled ? "true" : "false") << c.click;
    EXPECT_EQ(run("sent.map(m => m.cmd + ' ' + (m.args.path || m.args.url)).join('|')"), c.sent)
        << c.click;
  }
}

}  // namespace
}  // namespace mirvane::shell
