// The page kit, the same in every installed page: the host, the one way to hear it and to talk
// to it, the answers to its activation and to its window going, and the user's box for a
// question.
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

// A question for the user, in the shell's confirmation box (OK and Cancel, the window's title)
// over this page's window alone: resolves true for OK, false for anything else. The page, and
// every other window, go on working while it is up; the engine's own confirm() would hold the
// web process that every window shares until it was answered. Nothing else of the page waits
// for the answer: what it asks about is acted on only once the answer is OK, so a question whose
// box went unanswered (its window or its page went) leaves everything as it was. The page's
// table takes the host's answer with `confirmAnswered`. The same question asked again before
// its answer (a double click reaches the page before the box is up) shares the one box.
let lastQuestion = 0;
const questions = new Map(); // id -> { message, answer, resolve }

function confirmBox(message) {
  const text = String(message);
  for (const q of questions.values()) if (q.message === text) return q.answer;
  const id = ++lastQuestion;
  const q = { message: text };
  q.answer = new Promise((resolve) => { q.resolve = resolve; });
  questions.set(id, q);
  send({ type: "mirvane-confirm", id, message: text });
  return q.answer;
}

// The handler of "mirvane-confirmed", the host's answer to one question of confirmBox.
function confirmAnswered(m) {
  const q = questions.get(m.id);
  if (!q) return;
  questions.delete(m.id);
  q.resolve(m.ok === true);
}

// A document from the host that comes while a mouse button is down in the page waits until the
// click is over: a page drawn anew between the press and the release has taken the pressed
// element away, and the click with it (a ✕ clicked just as another window's change came in did
// nothing). The returned function hands `take` its value at once, or, during a press, keeps it
// and hands over what was kept, in the order it came, once the release and its click have been
// handled (or the window lost the focus, which ends the press).
function heldDuringPress(take) {
  let pressed = false;
  let held = [];
  const release = () => {
    if (!pressed) return;
    pressed = false;
    setTimeout(() => {
      if (pressed) return;
      const kept = held;
      held = [];
      for (const value of kept) take(value);
    }, 0);
  };
  window.addEventListener("mousedown", () => { pressed = true; }, true);
  window.addEventListener("mouseup", release, true);
  window.addEventListener("blur", (e) => { if (e.target === window) release(); });
  return (value) => {
    if (pressed) held.push(value);
    else take(value);
  };
}
