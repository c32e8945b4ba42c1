import { describe, expect, it } from 'vitest';
import { LANGUAGES, TEXTS, type Language } from './table';

/** Every leaf of a tree as [dotted key, value], in the tree's own order. */
function leaves(node: unknown, prefix = ''): Array<[string, unknown]> {
  if (typeof node !== 'object' || node === null) return [[prefix, node]];
  return Object.entries(node).flatMap(([name, child]) =>
    leaves(child, prefix ? `${prefix}.${name}` : name),
  );
}

function text(language: Language, key: string): unknown {
  return leaves(TEXTS[language]).find(([k]) => k === key)?.[1];
}

const NAMESPACES: Array<[string, number]> = [
  ['app', 1],
  ['firstRun', 1],
  ['menu', 31],
  ['buttons', 5],
  ['actions', 1],
  ['toolbar', 2],
  ['dock', 2],
  ['configurator', 12],
  ['extras', 40],
  ['apoyar', 15],
  ['feedback', 22],
  ['teclado', 5],
  ['multimedia', 12],
  ['mouse', 3],
  ['sistema', 25],
  ['cajon', 8],
  ['keys', 11],
  ['files', 16],
];

describe('the text table', () => {
  it('has exactly the three languages', () => {
    expect(Object.keys(TEXTS).sort()).toEqual(['en', 'es', 'ja']);
    expect([...LANGUAGES].sort()).toEqual(['en', 'es', 'ja']);
  });

  it.each(LANGUAGES)('%s has the 18 namespaces with their key counts, 212 keys in all', (language) => {
    const keys = leaves(TEXTS[language]).map(([key]) => key);
    const counts = NAMESPACES.map(([ns]) => [ns, keys.filter((k) => k.startsWith(`${ns}.`)).length]);
    expect(Object.keys(TEXTS[language])).toEqual(NAMESPACES.map(([ns]) => ns));
    expect(counts).toEqual(NAMESPACES);
    expect(keys).toHaveLength(212);
    expect(keys.filter((k) => k.split('.').length !== 2)).toEqual([
      'menu.cascade.media',
      'menu.cascade.keyboard',
      'menu.cascade.mouse',
    ]);
  });

  it('gives the three languages the same keys', () => {
    const [es, en, ja] = (['es', 'en', 'ja'] as const).map((l) =>
      leaves(TEXTS[l]).map(([key]) => key).sort(),
    );
    expect(en).toEqual(es);
    expect(ja).toEqual(es);
  });

  it('holds only texts, none empty or padded with blanks', () => {
    const bad = LANGUAGES.flatMap((l) =>
      leaves(TEXTS[l])
        .filter(([, v]) => typeof v !== 'string' || v.trim() === '' || v.trim() !== v)
        .map(([k]) => `${l}:${k}`),
    );
    expect(bad).toEqual([]);
  });

  it('cannot be changed at run time', () => {
    expect(() => {
      (TEXTS.en.toolbar as { hint: string }).hint = 'x';
    }).toThrow(TypeError);
    expect(() => {
      (TEXTS.ja.menu.cascade as { media: string }).media = 'x';
    }).toThrow(TypeError);
    expect(() => {
      (TEXTS as Record<string, unknown>).fr = {};
    }).toThrow(TypeError);
    expect(TEXTS.en.toolbar.hint).toBe('Right click to configure');
  });
});

describe('quoted texts', () => {
  // Texts that other code, the stored settings or the user's eyes depend on, word for word.
  const EXACT: Array<[string, string, string, string]> = [
    ['app.name', 'Mirvane', 'Mirvane', 'Mirvane'],
    ['toolbar.hint', 'Clic derecho para configurar', 'Right click to configure', '右クリックで設定'],
    ['firstRun.hint', 'Clic derecho para configurar', 'Right click to configure', '右クリックで設定'],
    ['toolbar.pinPosition', '📍 Fijar', '📍 Pin', '📍 固定'],
    ['configurator.title', '⚙️ Configurador Mirvane', '⚙️ Mirvane Configurator', '⚙️ Mirvane 設定'],
    ['extras.exitApp', 'Salir de Mirvane', 'Exit Mirvane', 'Mirvaneを終了'],
    ['extras.updateCurrent', 'Mirvane está actualizado', 'Mirvane is up to date', 'Mirvaneは最新です'],
    ['extras.defaultCharacter', 'Pebbo (predeterminado)', 'Pebbo (default)', 'Pebbo（デフォルト）'],
    [
      'extras.characterImportError',
      '❌ Error al importar el personaje (formatos: GIF, WebM, PNG · máx 50MB)',
      '❌ Error importing character (supported: GIF, WebM, PNG · max 50MB)',
      '❌ キャラクターのインポートに失敗しました（GIF・WebM・PNG対応・最大50MB）',
    ],
    [
      'sistema.huntKeyMissing',
      'Primero configura el atajo del 🧲 en el Configurador > Utilerías.',
      'First set the 🧲 shortcut in Configurator > Utilities.',
      'まず設定のユーティリティで🧲のショートカットを設定してください。',
    ],
    ['keys.space', 'Espacio', 'Space', 'スペース'],
    ['keys.backspace', 'Retroceso', 'Backspace', 'Backspace'],
    ['keys.delete', 'Supr', 'Del', 'Delete'],
    ['keys.home', 'Inicio', 'Home', 'Home'],
    ['keys.end', 'Fin', 'End', 'End'],
    ['keys.pageup', 'RePág', 'PgUp', 'PgUp'],
    ['keys.pagedown', 'AvPág', 'PgDn', 'PgDn'],
    ['cajon.pickFolder', 'Carpeta', 'Folder', 'フォルダ'],
    ['cajon.pickFile', 'Archivo', 'File', 'ファイル'],
    ['sistema.notepad', 'Notas', 'Notes', 'メモ'],
    ['sistema.palette', 'Paleta', 'Palette', 'パレット'],
  ];

  it.each(EXACT)('%s', (key, es, en, ja) => {
    expect([text('es', key), text('en', key), text('ja', key)]).toEqual([es, en, ja]);
  });

  it.each([
    ['sistema.huntKeyInvalid', 'El atajo «{key}» no es una tecla válida'],
    ['teclado.hintAdd', 'Clic en **Añadir** para agregar al dock'],
  ])('Spanish %s', (key, es) => {
    expect(text('es', key)).toBe(es);
  });

  // The English texts the views show.
  const ENGLISH: Array<[string, string]> = [
    ['dock.song', 'Song'],
    ['dock.artist', 'Artist'],
    ['menu.opacity', 'Opacity'],
    ['menu.size', 'Size'],
    ['menu.theme', 'Light Mode'],
    ['menu.changePosition', 'Change position'],
    ['menu.changeOrder', 'Change order'],
    ['menu.orderDrag', 'Drag'],
    ['menu.orderCtrlDrag', 'Ctrl + drag'],
    ['menu.showNames', 'Show names'],
    ['menu.textSize', 'Text size'],
    ['menu.textSizeSmall', 'Small'],
    ['menu.textSizeMedium', 'Medium'],
    ['menu.textSizeLarge', 'Large'],
    ['menu.addSeparator', 'Add separator'],
    ['menu.rename', 'Rename'],
    ['menu.renameConfirm', 'Confirm'],
    ['menu.renameCancel', 'Cancel'],
    ['menu.clockTimer', 'Clock, Timer & Alarm'],
    ['menu.timerDuration', 'Duration'],
    ['menu.muteBeep', 'Mute beep'],
    ['menu.reset', 'Reset'],
    ['menu.delete', 'Delete'],
    ['menu.add', 'Add...'],
    ['menu.shortcutSection', 'Promoted access'],
    ['menu.shortcutTarget', 'Change target…'],
    ['menu.shortcutFolder', 'Folder'],
    ['menu.shortcutFile', 'File'],
    ['menu.shortcutLink', 'Link'],
    ['menu.shortcutReturn', 'Return to the drawer'],
    ['configurator.multimedia', '🎵 Media'],
    ['configurator.keyboard', '⌨️ Keyboard'],
    ['configurator.system', '🧰 Utilities'],
    ['configurator.companion', '🐱 Companion'],
    ['configurator.extras', '📦 Extras'],
    ['configurator.feedback', '💬 Feedback'],
    ['configurator.apoyar', '❤️ Support'],
    ['sistema.hours', 'Hours'],
    ['sistema.minutes', 'Minutes'],
    ['sistema.am', 'a.m.'],
    ['sistema.pm', 'p.m.'],
    ['feedback.errFields', 'Please enter your name and a valid email.'],
    ['feedback.errRate', 'Too many submissions today. Please try again tomorrow.'],
    ['feedback.errNetwork', 'Could not connect. Check your internet and try again.'],
    ['feedback.errServer', 'Something went wrong. Please try again later.'],
    ['feedback.sendAnother', 'Send another'],
  ];

  it.each(ENGLISH)('English %s', (key, en) => {
    expect(text('en', key)).toBe(en);
  });

  it('keeps the sidebar emoji the same in every language', () => {
    for (const tab of ['multimedia', 'keyboard', 'system', 'companion', 'extras', 'feedback', 'apoyar']) {
      const key = `configurator.${tab}`;
      const heads = LANGUAGES.map((l) => String(text(l, key)).split(' ')[0]);
      expect(new Set(heads).size, key).toBe(1);
    }
  });
});

describe('placeholders, markup and names', () => {
  it('puts "{key}" once in every huntKeyInvalid, "{path}" once in every set-aside notice, "{path}" and "{cause}" once in every save failure, "{code}" once in every cause, and braces nowhere else', () => {
    const PLACED: Record<string, string[]> = {
      'sistema.huntKeyInvalid': ['{key}'],
      'files.settingsSetAside': ['{path}'],
      'files.palettesSetAside': ['{path}'],
      'files.settingsNotSaved': ['{path}', '{cause}'],
      'files.palettesNotSaved': ['{path}', '{cause}'],
      'files.notesNotSaved': ['{path}', '{cause}'],
      'files.notesSetAside': ['{path}'],
      'files.settingsNotRead': ['{path}', '{cause}'],
      'files.palettesNotRead': ['{path}', '{cause}'],
      'files.notesNotRead': ['{path}', '{cause}'],
      'files.causeReadOnly': ['{code}'],
      'files.causeNoSpace': ['{code}'],
      'files.causeNoPermission': ['{code}'],
      'files.causeNotFound': ['{code}'],
      'files.causeIsFolder': ['{code}'],
      'files.causeNoReadPermission': ['{code}'],
    };
    for (const l of LANGUAGES) {
      for (const [key, marks] of Object.entries(PLACED)) {
        let rest = String(text(l, key));
        for (const mark of marks) {
          expect(rest.split(mark), `${l} ${key}`).toHaveLength(2);
          rest = rest.replace(mark, '');
        }
        expect(rest, `${l} ${key}`).not.toMatch(/[{}]/);
      }
      const others = leaves(TEXTS[l]).filter(([k, v]) => !(k in PLACED) && /[{}]/.test(String(v)));
      expect(others, l).toEqual([]);
    }
  });

  it('marks in hintAdd exactly the word of the Add button, and nothing else with "**"', () => {
    for (const l of LANGUAGES) {
      const match = /^[^*]*\*\*([^*]+)\*\*[^*]*$/.exec(String(text(l, 'teclado.hintAdd')));
      expect(match?.[1], l).toBe(text(l, 'configurator.add'));
      const others = leaves(TEXTS[l]).filter(([k, v]) => k !== 'teclado.hintAdd' && String(v).includes('*'));
      expect(others, l).toEqual([]);
    }
  });

  it('names the product "Mirvane" where a text speaks of it', () => {
    const keys = [
      'app.name',
      'configurator.title',
      'extras.exitApp',
      'extras.updateCurrent',
      'extras.donateQuestion',
      'extras.donateFooter',
      'apoyar.pitch',
      'feedback.subtitle',
      'feedback.privacy',
    ];
    for (const l of LANGUAGES) {
      for (const key of keys) expect(String(text(l, key)), `${l}:${key}`).toContain('Mirvane');
    }
  });

  it('says in each language what the settings-file and character hints must tell', () => {
    for (const l of LANGUAGES) {
      expect(text(l, 'extras.migrationHint'), l).toMatch(/\.mirvane/);
      const hint = String(text(l, 'extras.characterHint'));
      for (const word of ['Pebbo', 'GIF', 'PNG', 'WebM', 'VP9']) expect(hint, `${l}:${word}`).toContain(word);
      expect(hint, l).toMatch(/480\s*×\s*480/);
      const hunt = String(text(l, 'sistema.huntKeyHint'));
      expect(hunt, l).toMatch(/[«"「]x[»"」]/);
      expect(hunt, l).toContain('ctrl+shift+x');
    }
  });

  it('shows an example.com address as the e-mail placeholder', () => {
    for (const l of LANGUAGES) {
      expect(text(l, 'feedback.emailPh'), l).toMatch(/^[a-z0-9._-]+@example\.com$/);
    }
  });
});
