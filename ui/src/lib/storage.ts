// Every key this program keeps in the browser's local storage, and the one safe way to reach
// them: a browser with storage disabled reads nothing and keeps nothing.
export const STORAGE_KEYS = {
  /** The store PC's address typed on a phone. */
  serverUrl: 'mobile_server_url',
  /** The phone's session token. */
  authToken: 'mobile_auth_token',
  /** The phone login's remembered user name. */
  mobileSavedUsername: 'mobile_saved_username',
  /** "true" when the phone login was asked to resume by itself. */
  mobileAutoLogin: 'mobile_auto_login',
  /** The chosen theme's id. */
  theme: 'harlunai-theme',
  /** The phone's id on the signaling connection. */
  signalingDeviceId: 'signaling_device_id',
  /** The desktop login's remembered user name. */
  savedUsername: 'pc_saved_username',
  /** "true" when the desktop login enters by itself. */
  autoLogin: 'pc_auto_login',
} as const;

export type StorageKey = keyof typeof STORAGE_KEYS;

/**
 * The keys kept in the window's session storage: they last across a reload of the page and are
 * gone when the program (the web view) ends.
 */
export const WINDOW_KEYS = {
  /** "true" once this window has logged in on the PC session itself. */
  pcWindowLogin: 'pc_window_login',
} as const;

export type WindowKey = keyof typeof WINDOW_KEYS;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null; // storage disabled by the browser
  }
}

function windowStorage(): Storage | null {
  try {
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null;
  }
}

export function readStored(key: StorageKey): string | null {
  try {
    return storage()?.getItem(STORAGE_KEYS[key]) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: StorageKey, value: string): void {
  try {
    storage()?.setItem(STORAGE_KEYS[key], value);
  } catch {
    // full or disabled: the value lasts for this page only
  }
}

export function removeStored(key: StorageKey): void {
  try {
    storage()?.removeItem(STORAGE_KEYS[key]);
  } catch {
    // disabled: nothing was kept
  }
}

export function readWindowStored(key: WindowKey): string | null {
  try {
    return windowStorage()?.getItem(WINDOW_KEYS[key]) ?? null;
  } catch {
    return null;
  }
}

export function writeWindowStored(key: WindowKey, value: string): void {
  try {
    windowStorage()?.setItem(WINDOW_KEYS[key], value);
  } catch {
    // disabled: the next start of the window asks for the password again
  }
}

export function removeWindowStored(key: WindowKey): void {
  try {
    windowStorage()?.removeItem(WINDOW_KEYS[key]);
  } catch {
    // disabled: nothing was kept
  }
}
