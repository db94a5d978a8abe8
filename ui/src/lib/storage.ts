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
  /** The device keys the phone logins answered, by user name (JSON object). */
  mobileDeviceKeys: 'mobile_device_keys',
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
  /** The phone cashier's request key of the cart at checkout, with what it was made for. */
  checkoutRequestKey: 'checkout_request_key',
  /** The same for the signature being sent. */
  signatureRequestKey: 'signature_request_key',
  /** The same for the photo being uploaded. */
  photoRequestKey: 'photo_request_key',
} as const;

export type WindowKey = keyof typeof WINDOW_KEYS;

/** The browser's store of that kind, or null when storage is disabled. */
function storeOf(kind: 'local' | 'window'): Storage | null {
  try {
    if (kind === 'local') return typeof localStorage === 'undefined' ? null : localStorage;
    return typeof sessionStorage === 'undefined' ? null : sessionStorage;
  } catch {
    return null; // storage disabled by the browser
  }
}

// The one safe way to each store: a refusal reads nothing and keeps nothing.
function readFrom(kind: 'local' | 'window', name: string): string | null {
  try {
    return storeOf(kind)?.getItem(name) ?? null;
  } catch {
    return null;
  }
}

function writeTo(kind: 'local' | 'window', name: string, value: string): void {
  try {
    storeOf(kind)?.setItem(name, value);
  } catch {
    // full or disabled: the value lasts for this page only
  }
}

function removeFrom(kind: 'local' | 'window', name: string): void {
  try {
    storeOf(kind)?.removeItem(name);
  } catch {
    // disabled: nothing was kept
  }
}

export const readStored = (key: StorageKey): string | null => readFrom('local', STORAGE_KEYS[key]);
export const writeStored = (key: StorageKey, value: string): void => writeTo('local', STORAGE_KEYS[key], value);
export const removeStored = (key: StorageKey): void => removeFrom('local', STORAGE_KEYS[key]);

export const readWindowStored = (key: WindowKey): string | null => readFrom('window', WINDOW_KEYS[key]);
export const writeWindowStored = (key: WindowKey, value: string): void => writeTo('window', WINDOW_KEYS[key], value);
export const removeWindowStored = (key: WindowKey): void => removeFrom('window', WINDOW_KEYS[key]);
