// What the component kit asks of the browser that jsdom does not answer, for the tests that
// mount kit components.

/** Media queries that never match (the kit's responsive parts ask for them). */
export function stubMatchMedia() {
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addListener: () => undefined,
    removeListener: () => undefined,
    addEventListener: () => undefined,
    removeEventListener: () => undefined,
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
}

/** Styles asked for a pseudo element (the table measures its scroll bar so) as for the element. */
export function stubPseudoElementStyle() {
  const style = window.getComputedStyle.bind(window);
  window.getComputedStyle = (elt: Element) => style(elt);
}
