// Readers of a command's answer, whose values arrive as `unknown`: a field of the wrong kind
// reads as the fallback rather than breaking the page.

/** The value when it is a string, else `fallback`. */
export const text = (v: unknown, fallback = ''): string => (typeof v === 'string' ? v : fallback);

/** The value when it is a finite number, else `fallback`. */
export const num = (v: unknown, fallback = 0): number => (typeof v === 'number' && Number.isFinite(v) ? v : fallback);
