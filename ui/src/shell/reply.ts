// What a command's answer and rejection look like to a page, on both roads.

/**
 * A generated record as a list or a lookup answers it: the record's members and no others, any
 * but the id possibly missing or null in an answer written by hand (a test, an older bridge).
 */
export type AnswerRecord<T extends { id: string }> = { id: string } & { [K in Exclude<keyof T, 'id'>]?: T[K] | null };

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === 'object' && !Array.isArray(v);

/**
 * The text of a failed command: the desktop road rejects with the command's error text (a
 * string), the LAN road with an Error whose message is the bridge's error.
 */
export function commandErrorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  const message = isObject(error) ? error.message : undefined;
  return typeof message === 'string' ? message : String(error);
}

/**
 * The payload of an answer: the `data` member of a bridge envelope {success, data}, the answer
 * itself otherwise (the desktop road answers bare).
 */
export function unwrapData<T = unknown>(reply: unknown): T {
  if (isObject(reply) && 'data' in reply) return reply.data as T;
  return reply as T;
}

/** The list of an answer, bare or enveloped; [] for anything else. */
export function unwrapList<T>(reply: unknown): T[] {
  const data = unwrapData(reply);
  return Array.isArray(data) ? (data as T[]) : [];
}

/** The object of an answer, bare or enveloped; {} for anything else. */
export function unwrapObject(reply: unknown): Record<string, unknown> {
  const data = unwrapData(reply);
  return isObject(data) ? data : {};
}

/** The stack of a thrown value, "" when it has none: the error panels show it under the text. */
export function errorStack(error: unknown): string {
  const stack = isObject(error) || error instanceof Error ? (error as { stack?: unknown }).stack : undefined;
  return stack ? String(stack) : '';
}

/** The rows and total of a paged answer, bare ({data, total, ...}) or inside a {success, data} envelope. */
export function unwrapPage<T = Record<string, unknown>>(reply: unknown): { rows: T[]; total: number } {
  const page = isObject(reply) && isObject(reply.data) ? reply.data : reply;
  if (!isObject(page) || !Array.isArray(page.data)) return { rows: [], total: 0 };
  return { rows: page.data as T[], total: typeof page.total === 'number' ? page.total : page.data.length };
}

/**
 * Every row of a paged list, asking page after page until the total is reached or a page comes
 * back empty. A bare list answer is the whole list. The server clamps the page size, so the
 * loop trusts the total and the rows, not the size it asked for.
 */
export async function collectPages<T = Record<string, unknown>>(fetchPage: (page: number) => Promise<unknown>, maxPages = 10000): Promise<T[]> {
  const all: T[] = [];
  for (let page = 1; page <= maxPages; page++) {
    const reply = await fetchPage(page);
    if (Array.isArray(reply)) return page === 1 ? (reply as T[]) : all;
    const { rows, total } = unwrapPage<T>(reply);
    all.push(...rows);
    if (rows.length === 0 || all.length >= total) break;
  }
  return all;
}
