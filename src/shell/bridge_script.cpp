/*
 * Builds the script that gives a page its half of the invoke bridge, and encodes the native
 * answers that script decodes. A call is posted as JSON text with the key; its answer returns as a
 * rejection whose message `settled` unpacks, and a rejection without the tag is passed on
 * unchanged. Native code is asked to listen only for an event's first listener and to stop after
 * its last. The message handler `mirvane` must be registered before the script runs, because the
 * script binds it at once.
 */
#include "shell/bridge_script.h"

#include "fsutil/fsutil.h"
#include "json/write.h"

namespace mirvane::shell {

namespace {

// Each call goes out as one JSON text (envelope.h); its reply comes back as the message of a
// rejection, tagged (bridge_reply): "r" + the JSON text of the value, or "e" + the error text. The
// page may replace globals later, so what the calls rely on is taken now.
constexpr std::string_view kCore = R"JS(
  const handler = window.webkit.messageHandlers.mirvane;
  const post = handler.postMessage.bind(handler);
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const keysOf = Object.keys;
  const ErrorType = Error;
  const decode = (s) => {
    if (typeof s !== "string" || s.length === 0) throw "invalid reply";
    if (s[0] === "r") return parse(s.slice(1));
    throw s.slice(1);
  };
  const settled = (e) => {
    const m = e instanceof ErrorType ? e.message : undefined;
    if (typeof m !== "string" || m.slice(0, replyTag.length) !== replyTag) throw e;
    return decode(m.slice(replyTag.length));
  };
  // Past some 20,000 levels of objects JSON.stringify grows slow (hundreds of milliseconds) on
  // its way to giving up on the engine's stack, so deeper arguments are refused before it runs.
  // The shell's JSON reader takes 128 levels at most, so nothing usable is lost. A value met again
  // on its own path is a cycle: it is left for JSON.stringify to name.
  const maxDepth = 20000;
  const tooDeep = (root) => {
    const exit = {};
    const onPath = new Set();
    const stack = [root];
    let depth = 0;
    while (stack.length > 0) {
      const v = stack.pop();
      if (v === exit) {
        onPath.delete(stack.pop());
        --depth;
        continue;
      }
      if (typeof v !== "object" || v === null || onPath.has(v)) continue;
      if (++depth > maxDepth) return true;
      onPath.add(v);
      stack.push(v, exit);
      for (const k of keysOf(v)) {
        const child = v[k];
        if (typeof child === "object" && child !== null) stack.push(child);
      }
    }
    return false;
  };
  // What JSON.stringify refuses (a cycle, a BigInt, nesting too deep) rejects the call here,
  // naming the command; what it maps (NaN and Infinity to null, functions and undefined members
  // left out) goes out as JSON has it.
  const invoke = (cmd, args) => {
    cmd = String(cmd);
    if (args === undefined) args = {};
    let message;
    try {
      if (tooDeep(args)) throw new Error("nested deeper than " + maxDepth + " levels");
      message = stringify({ key, cmd, args });
    } catch (e) {
      return Promise.reject("invalid args for command `" + cmd + "`: " + String(e && e.message || e));
    }
    return post(message).then(decode, settled);
  };

  const listeners = new Map();  // event name -> Map(id -> fn)
  let nextId = 1;
  const listen = (event, fn) => {
    event = String(event);
    const id = nextId++;
    let set = listeners.get(event);
    const first = !set;
    if (first) listeners.set(event, (set = new Map()));
    set.set(id, fn);
    return (first ? invoke("plugin:event|listen", { event }) : Promise.resolve()).then(() => id);
  };
  const unlisten = (id) => {
    for (const [event, set] of listeners) {
      if (!set.delete(id)) continue;
      if (set.size > 0) return Promise.resolve();
      listeners.delete(event);
      return invoke("plugin:event|unlisten", { event }).then(() => undefined);
    }
    return Promise.resolve();
  };
  const emit = (event, payload) => invoke("plugin:event|emit", { event, payload });
  const emitTo = (target, event, payload) =>
    invoke("plugin:event|emit_to", { target, event, payload });
  const deliver = (event, payloadText) => {
    const set = listeners.get(event);
    if (!set) return;
    const payload = payloadText === undefined ? null : parse(payloadText);
    for (const fn of [...set.values()]) {
      try { fn({ event, payload }); } catch (e) { console.error(e); }
    }
  };
  // Before the window goes (window_closing.h): each step the page registered, one after another
  // in the order they were registered; a step that fails does not stop the ones after it.
  const closingSteps = [];
  const onClosing = (fn) => {
    closingSteps.push(fn);
    return () => {
      const i = closingSteps.indexOf(fn);
      if (i >= 0) closingSteps.splice(i, 1);
    };
  };
  const closing = async (reason) => {
    for (const fn of [...closingSteps]) {
      try { await fn(String(reason)); } catch (e) { console.error(e); }
    }
    return null;
  };
  Object.defineProperty(window, "__MIRVANE__", {
    value: Object.freeze({ label, invoke, listen, unlisten, emit, emitTo, onClosing }),
    writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, "__mirvaneDeliver", {
    value: deliver, writable: false, configurable: false, enumerable: false,
  });
  Object.defineProperty(window, "__mirvaneClosing", {
    value: closing, writable: false, configurable: false, enumerable: false,
  });

  document.addEventListener("mousedown", (e) => {
    if (e.button !== 0 || !(e.target instanceof Element)) return;
    if (!e.target.closest("[data-mirvane-drag-region]")) return;
    e.preventDefault();
    invoke("plugin:window|start_dragging", {}).catch((err) => console.warn(err));
  });

  const linkOf = (e) => {
    const a = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!a) return null;
    try { return { a, url: new URL(a.href, location.href) }; } catch (_) { return null; }
  };
  const outward = (url) => ["http:", "https:", "mailto:", "tel:"].includes(url.protocol);
)JS";

// Takes over left clicks on http, https, mailto and tel links that ask for a new window, through
// target `_blank` or with Ctrl or Shift held. A plain click on an https link without that target
// is left to the page, as is a click whose default was already prevented. It uses `linkOf`,
// `outward` and `invoke` from the core, so it only works inside the same function.
constexpr std::string_view kOpenerLinks = R"JS(
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.altKey || e.metaKey) return;
    const link = linkOf(e);
    if (!link || !outward(link.url)) return;
    if (link.a.target !== "_blank" && !e.ctrlKey && !e.shiftKey) return;
    e.preventDefault();
    invoke("plugin:opener|open_url", { url: link.url.href }).catch((err) => console.error(err));
  });
)JS";

// On the body, so it sees a click before the opener's document-level handler.
constexpr std::string_view kShellLinks = R"JS(
  const onBody = () => document.body.addEventListener("click", (e) => {
    if (e.defaultPrevented) return;
    const link = linkOf(e);
    if (!link || link.a.target !== "_blank" || !outward(link.url)) return;
    e.preventDefault();
    invoke("plugin:shell|open", { path: link.url.href }).catch((err) => console.error(err));
  });
  if (document.body) onBody(); else document.addEventListener("DOMContentLoaded", onBody);
)JS";

}  // namespace

// Success and failure travel the same way, as an error message, so the letter after the tag is
// what tells them apart. A resolved `5` becomes the tag and `r5`, which the page parses to the
// number 5; a rejected `no` becomes the tag and `eno`, and the page throws the string `no`.
// Resolved text must therefore be valid JSON, while error text may be anything, even empty.
std::string bridge_reply(Settled settled, std::string_view text) {
  std::string out(kReplyTag);
  out += settled == Settled::Resolved ? 'r' : 'e';
  // WebKitGTK takes the message as a UTF-8 C string, so text that is not valid UTF-8 is converted
  // first. Valid text, the usual case, is appended without a second copy.
  if (fsutil::is_valid_utf8(text)) out += text;
  else out += fsutil::utf8_lossy(text);
  return out;
}

// Wraps everything in one function called on the spot, so the key stays a local constant and is
// not among the members published on `window`. With `links` empty, no click handler for links is
// added. LinkHandling::Shell may appear only once: a second copy would declare `onBody` twice in
// one scope, a syntax error that stops the whole script, core included.
std::string bridge_script(std::string_view key, std::string_view label,
                          const std::vector<LinkHandling>& links) {
  std::string s = "(() => {\n  \"use strict\";\n  const key = ";
  // Quoting as JSON also yields a JavaScript string literal, so a quote or backslash in the value
  // cannot end the literal early.
  s += json::quote(key);
  s += ";\n  const label = ";
  s += json::quote(label);
  s += ";\n  const replyTag = ";
  // The page compares against the same constant bridge_reply writes, so the two sides cannot drift
  // apart.
  s += json::quote(kReplyTag);
  s += ";\n";
  // The three constants must stand above the core: it reads `label` while it runs, to publish it,
  // and a `const` read before its declaration throws.
  s += kCore;
  // The order of `links` does not matter. With both kinds present, the body's handler runs before
  // the document's and prevents the default, so a `_blank` link goes to the shell plugin once, and
  // the opener is left with Ctrl and Shift clicks on other links.
  for (LinkHandling l : links) s += l == LinkHandling::Opener ? kOpenerLinks : kShellLinks;
  s += "})();\n";
  return s;
}

}  // namespace mirvane::shell
