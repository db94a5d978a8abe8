// How the pages show a customer's phone: whole only to accounts that may see it
// (customer.view_sensitive), masked for everyone else. The LAN bridge masks the same way for
// devices, so a phone that arrives masked stays as it is.

/** The trimmed phone masked: one "*" per character under 7, else first 3, "*****", last 3. */
export function maskPhone(phone: string | null | undefined): string {
  const p = (phone ?? '').trim();
  if (p === '') return '';
  if (p.length < 7) return '*'.repeat(p.length);
  return `${p.slice(0, 3)}*****${p.slice(-3)}`;
}

/** The phone as this account may see it: `fallback` when empty, whole when allowed, else masked. */
export function displayPhone(phone: string | null | undefined, allowed = false, fallback = '-'): string {
  const p = (phone ?? '').trim();
  if (p === '') return fallback;
  return allowed ? p : maskPhone(p);
}

// Name under which the appointment and AI pages import it.
export const maskPhoneForDisplay = displayPhone;
