// How a customer's phone is shown: whole to users allowed to see it, else masked. The LAN
// bridge masks the same way for devices, so a phone that arrives masked stays as it is.

/** The trimmed phone masked: one "*" per character under 7, else first 3, "*****", last 3. */
export function maskPhone(phone: string | null | undefined): string {
  const text = (phone ?? '').trim();
  if (text === '') return '';
  if (text.length < 7) return '*'.repeat(text.length);
  return `${text.slice(0, 3)}*****${text.slice(-3)}`;
}

/** The phone as a page shows it: `fallback` when empty, whole when allowed, else masked. */
export function displayPhone(phone: string | null | undefined, allowed: boolean, fallback = '-'): string {
  const text = (phone ?? '').trim();
  if (text === '') return fallback;
  return allowed ? text : maskPhone(text);
}

// Name under which the appointment and checkout pages import it.
export const maskPhoneForDisplay = displayPhone;
