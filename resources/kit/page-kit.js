// The page kit, the same in every installed page: the host, the one way to hear it and to talk
// to it, and the answers to its activation and to its window going.
//
// The host is the window around this page, at the program's own origin. A message counts only
// when it comes from that window and from that origin (never from a frame inside the page,
// another window, or whatever the page may have navigated to), and only as an object with a text
// `type`; it goes to the handler of that name in the page's table, and a name the table lacks is
// ignored.
const HOST_ORIGIN = "app://localhost";

function send(msg) {
  window.parent.postMessage(msg, HOST_ORIGIN);
}

function listenToHost(handlers) {
  window.addEventListener("message", (e) => {
    if (e.source !== window.parent || e.origin !== HOST_ORIGIN) return;
    const m = e.data;
    if (!m || typeof m !== "object" || typeof m.type !== "string") return;
    if (Object.hasOwn(handlers, m.type)) handlers[m.type](m);
  });
}

// The handler of "mirvane-activate": "mirvane-ready", with `fields`, until `heard()` says the
// host has answered; a ready sooner than `spacingMs` after the last one is left out.
function answerActivation(heard, fields, spacingMs) {
  let sentAt = -Infinity;
  return () => {
    if (heard() || performance.now() - sentAt < (spacingMs || 0)) return;
    sentAt = performance.now();
    send({ type: "mirvane-ready", ...fields });
  };
}

// The handler of "mirvane-flush", which the host sends before its window goes: what the page
// holds and has not sent yet goes now (`sendHeld`), then "mirvane-flushed" tells the host that
// everything has been sent.
function answerFlush(sendHeld) {
  return () => {
    try {
      if (sendHeld) sendHeld();
    } finally {
      send({ type: "mirvane-flushed" });
    }
  };
}
