// A keyed write (a checkout, a signature, a photo) whose answer did not arrive is sent again, the
// same body under the same request key, until an answer comes: the service runs a key once and
// answers its retries with the first answer, so the retry learns what became of the first send
// and never makes a second one. Meanwhile the page keeps what it sent, locked: a change there
// (another payment, say) would be another request under another key, a second sale. Only an
// answer that the write was refused ends the lock without a success.
import { useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { heldRequest, holdRequest, releaseRequest, renewRequestKey, requestKeyFor, type RequestKeySlot } from './requestKey';

/** A failed request that got an answer: its HTTP status, and whether the body was the service's error body. */
export class AnswerError extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly errorBody: boolean,
  ) {
    // Named as any other failure: pages print a failure as String(e), "Error: …".
    super(message);
  }
}

// Answers that turn the request away before the service looks at its key: they say nothing of
// an earlier send of it (the session ended after it, the pace holds the next one back).
const NOT_LOOKED_AT = new Set([401, 409, 429]);

/**
 * Whether a failed send is the service's answer that the write was refused, so it left nothing
 * behind. No answer (the network, a body cut short), 409 (the same key still running), 401 and
 * 429 (turned away before the key was looked at), a 5xx and an answer without the service's
 * error body all leave the write's fate unknown.
 */
export function refusedWrite(e: unknown): boolean {
  // The desktop host answers every call: its rejection is the command's own refusal.
  if (typeof e === 'string') return true;
  if (!(e instanceof AnswerError)) return false;
  return e.errorBody && !NOT_LOOKED_AT.has(e.status) && e.status < 500;
}

/** The pauses before each automatic try after a lost answer; then the 重试 button sends. */
export const LOST_ANSWER_PAUSES_MS: readonly number[] = [500, 1000, 2000];

export interface KeyedWriteState {
  /** A write is out and not answered: what it sent stays as it was. */
  locked: boolean;
  /** An answer was lost: the page says it is confirming. */
  lost: boolean;
  /** The automatic tries are over: the 重试 button sends the same request again. */
  manual: boolean;
  /** A request is on its way. */
  sending: boolean;
}

const IDLE: KeyedWriteState = { locked: false, lost: false, manual: false, sending: false };

export interface KeyedSender<B, T> {
  state(): KeyedWriteState;
  subscribe(listener: () => void): () => void;
  /**
   * Sends the body under its slot's key. Resolves with the success, rejects with the refusal;
   * while the answer is not known it sends the same again, and meanwhile refuses another.
   */
  send(body: B, note?: unknown): Promise<T>;
  /**
   * The request a page before this one held and never saw answered (kept with `keep`), sent
   * again under its key when `accept` takes its note (the page's own, say: another account
   * leaves it for its own): what it sent, its note and its answer; null when there is none, it
   * is not accepted or one is held here.
   */
  resume(accept?: (note: unknown) => boolean): { body: B; note: unknown; answer: Promise<T> } | null;
  /** The 重试 button: the held request again, now. */
  retry(): void;
  /** The page went away: no further tries from here (the held request stays unsettled). */
  stop(): void;
}

export interface KeyedSenderOptions {
  pauses?: readonly number[];
  /** Keeps the held body (and the page's note) in the window's session storage, for resume(). */
  keep?: boolean;
}

export function keyedSender<B, T>(slot: RequestKeySlot, transmit: (key: string, body: B) => Promise<T>, opts: KeyedSenderOptions = {}): KeyedSender<B, T> {
  const pauses = opts.pauses ?? LOST_ANSWER_PAUSES_MS;
  const listeners = new Set<() => void>();
  let state = IDLE;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let current: { key: string; body: B; lost: number; resolve: (v: T) => void; reject: (e: unknown) => void } | null = null;

  const set = (next: KeyedWriteState) => {
    state = next;
    for (const l of listeners) l();
  };
  const clearTimer = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = undefined;
  };

  const hold = (key: string, body: B) =>
    new Promise<T>((resolve, reject) => {
      current = { key, body, lost: 0, resolve, reject };
      attempt();
    });

  const attempt = () => {
    const c = current;
    if (!c) return;
    clearTimer();
    set({ ...state, locked: true, sending: true });
    transmit(c.key, c.body).then(
      (value) => {
        if (current !== c) return;
        current = null;
        renewRequestKey(slot);
        set(IDLE);
        c.resolve(value);
      },
      (e: unknown) => {
        if (current !== c) return;
        if (refusedWrite(e)) {
          current = null;
          releaseRequest(slot);
          set(IDLE);
          c.reject(e);
          return;
        }
        const pause = pauses[c.lost];
        c.lost++;
        set({ locked: true, lost: true, manual: pause === undefined, sending: false });
        if (pause !== undefined) timer = setTimeout(attempt, pause);
      },
    );
  };

  return {
    state: () => state,
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    send: (body, note) => {
      if (current) return Promise.reject(new Error('上一次提交尚未确认'));
      // The key of this content: a reload that sends the same again reuses it.
      const key = requestKeyFor(slot, JSON.stringify(body));
      if (opts.keep) holdRequest(slot, { body, note: note ?? null });
      return hold(key, body);
    },
    resume: (accept = () => true) => {
      const kept = opts.keep && !current ? heldRequest(slot) : null;
      const held = kept?.held as { body?: B; note?: unknown } | undefined;
      if (!kept || !held || held.body === undefined || !accept(held.note ?? null)) return null;
      return { body: held.body, note: held.note ?? null, answer: hold(kept.key, held.body) };
    },
    retry: () => {
      if (current && !state.sending) attempt();
    },
    stop: () => {
      clearTimer();
      current = null;
      set(IDLE);
    },
  };
}

/** keyedSender for a page: its state as React state, its tries stopped when the page goes. */
export function useKeyedSender<B, T>(slot: RequestKeySlot, transmit: (key: string, body: B) => Promise<T>, opts?: KeyedSenderOptions): KeyedSender<B, T> & { current: KeyedWriteState } {
  const transmitRef = useRef(transmit);
  transmitRef.current = transmit;
  const [sender] = useState(() => keyedSender<B, T>(slot, (key, body) => transmitRef.current(key, body), opts));
  const current = useSyncExternalStore(sender.subscribe, sender.state);
  useEffect(() => () => sender.stop(), [sender]);
  return { ...sender, current };
}
