// The update section's rules apart from its view: the version, the release notes, the check's
// outcome and the progress events.
import type { UpdateInfo } from '@/shell/records.gen';

/** The installed program's version. */
export const APP_VERSION = '3.0.2';
/** Local storage: the version the user chose to skip. */
export const SKIPPED_VERSION_KEY = 'skipped_version';

export type UpdatePhase = 'idle' | 'checking' | 'up-to-date' | 'available' | 'downloading' | 'error';

/** The notes as shown: one entry per line that is not blank, "· " before a line without its own mark. */
export function releaseNoteLines(notes: string): string[] {
  return notes
    .split(/\r?\n/)
    .filter((line) => line.trim() !== '')
    .map((line) => (/^[·\-*]/.test(line) ? line : `· ${line}`));
}

/** What a check's answer leads to: the offer to show, or none ("up-to-date"). */
export function offeredUpdate(answer: unknown, skipped: string | null): UpdateInfo | null {
  if (!answer || typeof answer !== 'object') return null;
  const update = answer as UpdateInfo;
  if (update.update_available !== true) return null;
  if (skipped !== null && skipped === update.latest_version && update.force_update !== true) return null;
  return update;
}

/** A progress event applied to the section: the percent held to 100, the text kept when the event has none. */
export function applyProgress(
  current: { percent: number; text: string },
  payload: { percent?: unknown; message?: unknown } | null | undefined,
): { percent: number; text: string } {
  const raw = typeof payload?.percent === 'number' && Number.isFinite(payload.percent) ? payload.percent : current.percent;
  const message = typeof payload?.message === 'string' && payload.message !== '' ? payload.message : current.text;
  return { percent: Math.min(raw, 100), text: message };
}
