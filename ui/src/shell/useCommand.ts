// The two hooks behind a page's loading and saving: a load on mount with its loading and error
// state, and a save with its busy state and its success or error message.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { App as KitApp } from 'antd';
import { commandErrorText } from './reply';

export interface CommandState<T> {
  data: T | undefined;
  loading: boolean;
  /** The failed load's text; null after a successful one. */
  error: string | null;
  /** Loads again; an older load still running is overtaken (its answer is dropped). */
  reload: () => Promise<void>;
  /** Puts an answer in place, such as the one an action returns, or one made from the answer shown; a load still running is overtaken. */
  set: (value: T | ((shown: T | undefined) => T)) => void;
}

export interface LoadOptions {
  /** Also told of the newest load's failure (a page that logs it or shows a message). */
  onError?: (error: unknown) => void;
  /** The failed load's text for `error`; the command's own text when omitted. */
  errorText?: (error: unknown) => string;
}

/**
 * Runs `load` when the page mounts and whenever `deps` change. When loads overlap, only the
 * newest one's answer or error is kept; nothing is set after the page has gone. A failed load
 * keeps the last answer.
 */
export function useCommand<T>(load: () => Promise<T>, deps: readonly unknown[] = [], opts: LoadOptions = {}): CommandState<T> {
  const [data, setData] = useState<T | undefined>(undefined);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const latest = useRef(0);
  const loadRef = useRef(load);
  loadRef.current = load;
  const optsRef = useRef(opts);
  optsRef.current = opts;

  const reload = useCallback(async () => {
    const ticket = ++latest.current;
    setLoading(true);
    try {
      const value = await loadRef.current();
      if (ticket !== latest.current) return;
      setData(value);
      setError(null);
    } catch (e) {
      if (ticket !== latest.current) return;
      setError((optsRef.current.errorText ?? commandErrorText)(e));
      optsRef.current.onError?.(e);
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  }, []);

  const set = useCallback((value: T | ((shown: T | undefined) => T)) => {
    latest.current++;
    setData(value as T | ((shown: T | undefined) => T));
    setError(null);
    setLoading(false);
  }, []);

  useEffect(() => {
    void reload();
    return () => {
      latest.current++; // a load still running ends unseen
    };
    // The caller's deps decide when to load again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, deps);

  return { data, loading, error, reload, set };
}

/** A busy state shared by several saves (the buttons of one dialog): while one runs, every one is busy and ignores a start. */
export interface SaveGroup {
  busy: boolean;
  /** @internal */ running: { current: boolean };
  /** @internal */ setBusy: (busy: boolean) => void;
}

export function useSaveGroup(): SaveGroup {
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  return { busy, running, setBusy };
}

export interface SaveOptions<R = unknown, A extends unknown[] = unknown[]> {
  /** The message after a successful save, or computed from its answer (none when it gives none); none when omitted. */
  success?: string | ((result: R, ...args: A) => string | null | undefined);
  /** Put before the error text: "保存失败" gives "保存失败: <text>"; none shows the text alone. */
  failure?: string;
  /** False: the failure text alone, for a save that names no cause. */
  errorText?: boolean;
  /** The whole failure message computed from the error and the save's arguments; `failure` and `errorText` are then unused. */
  failureText?: (error: unknown, ...args: A) => ReactNode;
  /** An answer that carries its own refusal: the text it gives (even an empty one) is shown alone and the save counts as failed. */
  refused?: (result: R) => string | null | undefined;
  /** Shares its busy state with the other saves of this group. */
  group?: SaveGroup;
  /** How long a failure or refusal message stays, in seconds; antd's default when omitted. */
  failureSeconds?: number;
  /** Also told of a failure, before its message (a page that logs it or puts back what it showed). */
  onError?: (error: unknown, ...args: A) => void;
}

export interface SaveState<A extends unknown[]> {
  busy: boolean;
  /** Runs the save unless one is running (in its group too); true when it succeeded. */
  run: (...args: A) => Promise<boolean>;
}

function failureMessage<A extends unknown[]>(e: unknown, args: A, opts: SaveOptions<never, A>): ReactNode {
  if (opts.failureText) return opts.failureText(e, ...args);
  const { failure, errorText = true } = opts;
  const text = commandErrorText(e);
  return !errorText && failure ? failure : failure ? `${failure}: ${text}` : text;
}

/** A save action: busy while it runs, a second call meanwhile is ignored, its outcome shown as a message. */
export function useSave<A extends unknown[], R = unknown>(save: (...args: A) => Promise<R>, opts: SaveOptions<R, A>): SaveState<A> {
  const { message } = KitApp.useApp();
  const [ownBusy, setOwnBusy] = useState(false);
  const ownRunning = useRef(false);
  const running = opts.group?.running ?? ownRunning;
  const setBusy = opts.group?.setBusy ?? setOwnBusy;
  const saveRef = useRef(save);
  saveRef.current = save;
  const optsRef = useRef(opts);
  optsRef.current = opts;

  const showFailure = useCallback(
    (content: ReactNode) => {
      const seconds = optsRef.current.failureSeconds;
      message.error(seconds === undefined ? content : { content, duration: seconds });
    },
    [message],
  );

  const run = useCallback(
    async (...args: A) => {
      if (running.current) return false;
      running.current = true;
      setBusy(true);
      try {
        const result = await saveRef.current(...args);
        const { success, refused } = optsRef.current;
        const refusal = refused?.(result);
        if (refusal !== null && refusal !== undefined) {
          showFailure(refusal);
          return false;
        }
        const text = typeof success === 'function' ? success(result, ...args) : success;
        if (text) message.success(text);
        return true;
      } catch (e) {
        optsRef.current.onError?.(e, ...args);
        showFailure(failureMessage(e, args, optsRef.current as SaveOptions<never, A>));
        return false;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [message, running, setBusy, showFailure],
  );

  return { busy: opts.group ? opts.group.busy : ownBusy, run };
}
