// Stand-in for the full text table (the texts branch replaces this file): only the keys this
// branch's views and window titles use, in the three languages.
export type TextTree = { [name: string]: string | TextTree };

export const TEXTS: Record<'es' | 'en' | 'ja', TextTree> = {
  es: {
    toolbar: { hint: 'Clic derecho para configurar' },
    configurator: { title: '⚙️ Configurador Mirvane', close: 'Cerrar' },
    sistema: { notepad: 'Notas', palette: 'Paleta' },
  },
  en: {
    toolbar: { hint: 'Right click to configure' },
    configurator: { title: '⚙️ Mirvane Configurator', close: 'Close' },
    sistema: { notepad: 'Notes', palette: 'Palette' },
  },
  ja: {
    toolbar: { hint: '右クリックで設定' },
    configurator: { title: '⚙️ Mirvane 設定', close: '閉じる' },
    sistema: { notepad: 'メモ', palette: 'パレット' },
  },
};
