// The envelope reader on messages made in a bare JavaScriptCore context, as the page would post
// them (no display needed).
#include "shell/envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/invoke_key.h"

namespace mirvane::shell {
namespace {

class EnvelopeReader : public ::testing::Test {
 protected:
  void SetUp() override { ctx_ = jsc_context_new(); }
  void TearDown() override { g_object_unref(ctx_); }
  Result<Envelope> read(const std::string& js) {
    JSCValue* v = jsc_context_evaluate(ctx_, js.c_str(), -1);
    EXPECT_EQ(jsc_context_get_exception(ctx_), nullptr) << js;
    auto env = read_envelope(v);
    g_object_unref(v);
    return env;
  }
  JSCContext* ctx_ = nullptr;
};

TEST_F(EnvelopeReader, RefusesWhatIsNotOneJsonObjectText) {
  for (const char* js : {
           "42", "null", "undefined", "true",
           // The object form the page posted before: a structured clone, not a text.
           "({key: 'k', cmd: 'load_config', args: {}})",
           // Texts that are not one object.
           "''", "'[1]'", "'\"load_config\"'", "'not json'", "'{\"cmd\":\"x\"} trailing'",
           "'{\"cmd\":\"x\",}'", "'{\"cmd\":\"x\"'",
           "['{\"cmd\":\"x\"}']", "new Uint8Array(2)",
       }) {
    auto env = read(js);
    ASSERT_FALSE(env.ok()) << js;
    EXPECT_EQ(env.error(), "invalid invoke message") << js;
  }
}

TEST_F(EnvelopeReader, TakesKeyAndCommandAsTextsAndArgumentsAsWritten) {
  struct Case {
    const char* js;
    std::optional<std::string> key, cmd, args;
  };
  const std::string deep = std::string(10000, '[') + std::string(10000, ']');
  for (const auto& c : std::initializer_list<Case>{
           {R"('{"key":"k1","cmd":"save_notes","args":{"data":[1,{"b":"x\\u00e9"}],"z":null}}')",
            "k1", "save_notes", R"({"data":[1,{"b":"x\u00e9"}],"z":null})"},
           // `args` absent: the call carries no arguments at all.
           {R"('{"key":"k1","cmd":"load_config"}')", "k1", "load_config", std::nullopt},
           {R"('{"cmd":"load_config","args":{}}')", std::nullopt, "load_config", "{}"},
           // A command or key that is not a text reads as missing; the caller refuses it.
           {R"('{"key":5,"cmd":null,"args":7}')", std::nullopt, std::nullopt, "7"},
           {R"('{"key":"k1","cmd":["x"]}')", "k1", std::nullopt, std::nullopt},
           {R"('{"key":"k1"}')", "k1", std::nullopt, std::nullopt},
           // Whitespace around members, escapes in names, unknown members, a later duplicate.
           {R"(' { "k\\u0065y" : "k1" , "x" : {"cmd":"no"}, "cmd" : "a", "cmd":"b", "args" : [ 1 ] } ')",
            "k1", "b", "[ 1 ]"},
       }) {
    auto env = read(c.js);
    ASSERT_TRUE(env.ok()) << c.js;
    EXPECT_EQ(env->key, c.key) << c.js;
    EXPECT_EQ(env->cmd, c.cmd) << c.js;
    EXPECT_EQ(env->args, c.args) << c.js;
  }
  // Arguments far deeper than our parser's limit pass through as text; the command's own
  // reader refuses them with its limit.
  auto env = read("'{\"cmd\":\"save_notes\",\"args\":{\"data\":" + deep + "}}'");
  ASSERT_TRUE(env.ok());
  EXPECT_EQ(env->args, "{\"data\":" + deep + "}");
}

TEST_F(EnvelopeReader, TheKeyMustMatchWhollyWhereverTheTextsDiffer) {
  const std::string key = "0123456789abcdef0123456789abcdef";
  auto with_key = [&](std::optional<std::string> k) {
    Envelope e;
    e.key = std::move(k);
    return e;
  };
  EXPECT_TRUE(envelope_key_matches(with_key(key), key));
  for (const std::optional<std::string>& k : std::initializer_list<std::optional<std::string>>{
           std::nullopt, "", "1123456789abcdef0123456789abcdef" /* first byte */,
           "0123456789abcdef0123456789abcdee" /* last byte */, key.substr(0, 31), key + "0",
           "0123456789ABCDEF0123456789ABCDEF"}) {
    EXPECT_FALSE(envelope_key_matches(with_key(k), key)) << k.value_or("(none)");
  }
  // The comparison looks at every byte, however early the texts differ: a mismatch at the first
  // byte and one at the last take the same path through it.
  EXPECT_FALSE(keys_equal("a" + key.substr(1), key));
  EXPECT_FALSE(keys_equal(key.substr(0, 31) + "x", key));
  EXPECT_TRUE(keys_equal(key, key));
}

}  // namespace
}  // namespace mirvane::shell
