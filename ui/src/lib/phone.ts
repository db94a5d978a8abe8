// How the pages show a customer's phone: in full only to accounts that may see it
// (customer.view_sensitive), masked for everyone else.

/** "138*****678" for a long number, one "*" per character for a short one, "" for none. */
export function maskPhone(phone: string | null | undefined): string {
  const p = (phone ?? '').trim();
  if (p === '') return '';
  if (p.length < 7) return '*'.repeat(p.length);
  return `${p.slice(0, 3)}*****${p.slice(-3)}`;
}

/** The phone as this account may see it; `fallback` when there is none. */
export function displayPhone(phone: string | null | undefined, allowed = false, fallback = '-'): string {
  const p = (phone ?? '').trim();
  if (p === '') return fallback;
  return allowed ? p : maskPhone(p);
}
