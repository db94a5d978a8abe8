// The request key of a write a page may send more than once (the checkout of a cart, a
// signature, a photo): the LAN service runs a write with the same key once and answers its
// retries with the first answer, so a tap again after a lost answer never charges twice. The key
// is made once per content and kept in the window's session storage, so that the page's own
// retries and a reload that sends the same content again use it; a new content gets a new key,
// and a write that went through renews it. While a sent write is not answered, lib/keyedWrite holds
// its key and body and sends them again, so the page cannot change them in between.
import { readWindowStored, removeWindowStored, writeWindowStored, type WindowKey } from './storage';

export type RequestKeySlot = Extract<WindowKey, 'checkoutRequestKey' | 'signatureRequestKey' | 'photoRequestKey'>;

/** A random UUID; pages on the shop's network are no secure context, where randomUUID is missing. */
export function newRequestKey(): string {
  const c = globalThis.crypto;
  if (typeof c?.randomUUID === 'function') return c.randomUUID();
  const b = c.getRandomValues(new Uint8Array(16));
  b[6] = (b[6] & 0x0f) | 0x40;
  b[8] = (b[8] & 0x3f) | 0x80;
  const hex = [...b].map((x) => x.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/** A short fingerprint of the content (FNV-1a), so a large picture is not kept twice. */
export function contentMark(content: string): string {
  let h = 0x811c9dc5;
  for (let i = 0; i < content.length; i++) {
    h ^= content.charCodeAt(i);
    h = Math.imul(h, 0x01000193);
  }
  return `${content.length}:${(h >>> 0).toString(16)}`;
}

// The page's own copy, for a browser that keeps nothing in its session storage.
const inPage = new Map<RequestKeySlot, string>();

/** The slot's key for this content: the kept one while the content is the same, else a new one. */
export function requestKeyFor(slot: RequestKeySlot, content: string): string {
  const mark = contentMark(content);
  const kept = keptEntry(slot);
  const key = kept && kept.mark === mark && typeof kept.key === 'string' && kept.key !== '' ? kept.key : newRequestKey();
  // Written back each time, so that a key the page kept only for itself reaches the window's
  // session storage and outlives a reload.
  keepEntry(slot, { mark, key });
  return key;
}

function keptEntry(slot: RequestKeySlot): Record<string, unknown> | null {
  try {
    const kept = JSON.parse(readWindowStored(slot) ?? inPage.get(slot) ?? 'null') as unknown;
    return kept && typeof kept === 'object' ? (kept as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

function keepEntry(slot: RequestKeySlot, entry: Record<string, unknown>): void {
  const text = JSON.stringify(entry);
  inPage.set(slot, text);
  writeWindowStored(slot, text);
}

/**
 * Keeps what was sent under the slot's key (requestKeyFor first) until its answer comes, so a
 * reload goes on confirming it rather than ringing it up anew.
 */
export function holdRequest(slot: RequestKeySlot, held: unknown): void {
  const entry = keptEntry(slot);
  if (entry && typeof entry.key === 'string') keepEntry(slot, { ...entry, held });
}

/** The request held under the slot's key: its key and what holdRequest kept; null when none. */
export function heldRequest(slot: RequestKeySlot): { key: string; held: unknown } | null {
  const entry = keptEntry(slot);
  return entry && typeof entry.key === 'string' && entry.key !== '' && entry.held !== undefined ? { key: entry.key, held: entry.held } : null;
}

/** The held request was refused: nothing was stored, and the key stays with its content. */
export function releaseRequest(slot: RequestKeySlot): void {
  const entry = keptEntry(slot);
  if (entry && entry.held !== undefined) {
    delete entry.held;
    keepEntry(slot, entry);
  }
}

/** The write went through: the next content, even the same again, is a new request. */
export function renewRequestKey(slot: RequestKeySlot): void {
  inPage.delete(slot);
  removeWindowStored(slot);
}
