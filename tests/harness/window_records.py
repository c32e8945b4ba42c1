"""The creation records of the front end's own windows, for tools that open them from outside
(screenshots, benchmarks): the same label, address, size and options the front end's window
manager asks the shell for, so a window opened this way is the one a user gets.

    from window_records import KINDS, record, label_of
    app.create_window("main", record("configurator", "en"))

`record` answers a fresh dict; callers may add a position (`x`, `y`) or change `visible`.
"""

# Window titles that follow the language; the other titles are the same in every language.
TITLES = {
    "configurator": {"es": "⚙️ Configurador Mirvane", "en": "⚙️ Mirvane Configurator",
                     "ja": "⚙️ Mirvane 設定"},
    "notepad": {"es": "Notas", "en": "Notes", "ja": "メモ"},
    "palette": {"es": "Paleta", "en": "Palette", "ja": "パレット"},
}

_COMMON = {"decorations": False, "transparent": True, "alwaysOnTop": True, "skipTaskbar": True}

RECORDS = {
    "configurator": dict(_COMMON, url="index.html?window=configurator", width=800, height=480,
                         resizable=False, visible=False, center=True),
    "contextmenu": dict(_COMMON, url="index.html?window=contextmenu", width=250, height=420,
                        resizable=False, visible=False),
    "notepad": dict(_COMMON, url="index.html?window=notepad", width=420, height=576,
                    resizable=True, minWidth=320, minHeight=416, visible=False),
    "stikka": dict(_COMMON, label="stikka-shot", url="index.html?window=stikka&note=shot",
                   title="📌 Stikka", width=300, height=400, resizable=False, shadow=False,
                   visible=True),
    "cajon": dict(_COMMON, url="index.html?window=cajon", title="🗂️ Cajón de Accesos",
                  width=500, height=228, resizable=False, shadow=True, dragDropEnabled=True,
                  visible=False),
    "palette": dict(_COMMON, url="index.html?window=palette", width=544, height=504,
                    resizable=False, maximizable=False, minWidth=480, minHeight=240,
                    visible=False),
    "recolector": dict(_COMMON, url="index.html?window=recolector", title="🎯 Recolector",
                       width=268, height=237, resizable=False, maximizable=False, minWidth=240,
                       minHeight=200, visible=False),
    "orlet": dict(_COMMON, url="index.html?window=orlet", title="📌 Orlet", width=252,
                  height=120, resizable=False, maximizable=False, minWidth=240, minHeight=60,
                  visible=False),
    "companion": dict(_COMMON, url="index.html?window=companion", title="Pebbo", width=300,
                      height=300, resizable=True, minWidth=100, minHeight=100, maxWidth=480,
                      maxHeight=480, maximizable=False, focusable=False, visible=True),
}

# `main` is the manifest's window: the shell creates it at start-up, never the front end.
KINDS = ("main",) + tuple(RECORDS)


def record(kind, lang="en"):
    rec = dict(RECORDS[kind])
    rec.setdefault("label", kind)
    if kind in TITLES:
        rec["title"] = TITLES[kind][lang]
    return rec


def label_of(kind):
    return "main" if kind == "main" else record(kind)["label"]
