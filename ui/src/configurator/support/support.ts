// The support document as both tabs use it: one cached fetch per window (5 minutes, failures
// not kept), and the funding goal's figures. Pure but for the cache, which takes its clock and
// its fetch from the caller.
import type { SupportState, SupportTexts } from '../../shared/client/records';

export const SUPPORT_CACHE_MS = 300_000;
const FALLBACK_GOAL = 20;

export type SupportCache = () => Promise<SupportState | null>;

// `getSupportState`: the cached state while younger than 5 minutes, else a new fetch; a failed
// fetch answers null and leaves the cache as it was.
export function createSupportCache(fetchState: () => Promise<SupportState>, now: () => number = Date.now): SupportCache {
  let entry: { at: number; state: SupportState } | null = null;
  return async () => {
    if (entry && now() - entry.at < SUPPORT_CACHE_MS) return entry.state;
    try {
      const state = await fetchState();
      entry = { at: now(), state };
      return state;
    } catch {
      return null;
    }
  };
}

export interface GoalFigures {
  raised: number;
  goal: number;
  percent: number;
  reached: boolean;
}

// The goal (20 when the document has none above 0), the percentage raised (rounded, at most
// 100; 0 without a state) and whether it is reached.
export function goalFigures(state: SupportState | null): GoalFigures {
  if (!state) return { raised: 0, goal: FALLBACK_GOAL, percent: 0, reached: false };
  const goal = state.goal > 0 ? state.goal : FALLBACK_GOAL;
  const raised = Number.isFinite(state.raised) ? state.raised : 0;
  const percent = Math.max(0, Math.min(100, Math.round((raised / goal) * 100)));
  return { raised, goal, percent, reached: percent === 100 };
}

// "7.50 / 20 USD · 38%"
export const goalNumbers = (f: GoalFigures) => `${f.raised.toFixed(2)} / ${f.goal.toFixed(0)} USD · ${f.percent}%`;

// The bar's hue: 0 (red) at 0 %, 38 (orange) at 50 %, 142 (green) at 100 %.
export function goalHue(percent: number): number {
  return percent <= 50 ? (38 * percent) / 50 : 38 + (104 * (percent - 50)) / 50;
}

export function goalFillStyle(state: SupportState | null, f: GoalFigures): { width: string; background: string } {
  const h = goalHue(f.percent);
  return {
    width: state ? `${Math.max(f.percent, 4)}%` : '0%',
    background: `linear-gradient(90deg, hsl(${h} 78% 56%), hsl(${h + 12} 78% 44%))`,
  };
}

// The document's texts for the interface language, if it has them.
export function textsFor(state: SupportState | null, language: string): SupportTexts | undefined {
  const texts = state?.texts;
  if (!texts || typeof texts !== 'object' || !Object.hasOwn(texts, language)) return undefined;
  return texts[language];
}
