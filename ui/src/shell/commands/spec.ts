/** One command's entry in the typed command map: the arguments a page passes and the answer it gets. */
export interface CommandSpec<A, R> {
  args: A;
  answer: R;
}
