// The two hooks behind a page's loading and saving: a load on mount with its loading and error
// state, and a save with its busy state and its success or error message.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App as KitApp } from 'antd';
import { commandErrorText } from './reply';

export interface CommandState<T> {
  data: T | undefined;
  loading: boolean;
  /** The failed load's text; null after a successful one. */
  error: string | null;
  /** Loads again; an older load still running is overtaken (its answer is dropped). */
  reload: () => Promise<void>;
  /** Puts an answer in place, such as the one an action returns; a load still running is overtaken. */
  set: (value: T) => void;
}

export interface LoadOptions {
  /** Also told of the newest load's failure (a page that logs it or shows a message). */
  onError?: (error: unknown) => void;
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
      setError(commandErrorText(e));
      optsRef.current.onError?.(e);
    } finally {
      if (ticket === latest.current) setLoading(false);
    }
  }, []);

  const set = useCallback((value: T) => {
    latest.current++;
    setData(value);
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

export interface SaveOptions {
  /** The message after a successful save; none when omitted. */
  success?: string;
  /** Put before the error text: "保存失败" gives "保存失败: <text>"; none shows the text alone. */
  failure?: string;
  /** False: the failure text alone, for a save that names no cause. */
  errorText?: boolean;
}

export interface SaveState<A extends unknown[]> {
  busy: boolean;
  /** Runs the save unless one is running; true when it succeeded. */
  run: (...args: A) => Promise<boolean>;
}

/** A save action: busy while it runs, a second call meanwhile is ignored, its outcome shown as a message. */
export function useSave<A extends unknown[]>(save: (...args: A) => Promise<unknown>, opts: SaveOptions): SaveState<A> {
  const { message } = KitApp.useApp();
  const [busy, setBusy] = useState(false);
  const running = useRef(false);
  const saveRef = useRef(save);
  saveRef.current = save;
  const optsRef = useRef(opts);
  optsRef.current = opts;

  const run = useCallback(
    async (...args: A) => {
      if (running.current) return false;
      running.current = true;
      setBusy(true);
      try {
        await saveRef.current(...args);
        if (optsRef.current.success) message.success(optsRef.current.success);
        return true;
      } catch (e) {
        const { failure, errorText = true } = optsRef.current;
        const text = commandErrorText(e);
        message.error(!errorText && failure ? failure : failure ? `${failure}: ${text}` : text);
        return false;
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [message],
  );

  return { busy, run };
}
