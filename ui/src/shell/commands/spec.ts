/** One command's entry in the typed command map: the arguments a page passes and the answer it gets. */
export interface CommandSpec<A, R> {
  args: A;
  answer: R;
}

/** An answer on both roads: bare from the desktop, in the bridge's {success, data} envelope over the LAN. */
export type Enveloped<T> = T | { success: boolean; data: T };

/** A paged list as the list commands answer it. */
export interface Paged<T> {
  data: T[];
  total: number;
  page: number;
  per_page: number;
  total_pages: number;
}

/** The list arguments: a page and its size, written either way. */
export interface PageArgs {
  page?: number;
  perPage?: number;
  per_page?: number;
}

/** An input record as a form sends it: any field left out or null (the command keeps or defaults it). */
export type Fields<T> = { [K in keyof T]?: T[K] | null };
