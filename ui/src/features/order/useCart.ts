// A page's cart: the lines and the edits of the cashier, each edit that the stock stops
// answering with its warning (the page shows it) and leaving the cart as it was.
import { useState } from 'react';
import { addToCart, changeQuantity, removeLine, withTechnician, type CartItem, type CartLine, type CartOutcome, type Staff } from './cart';

export interface Cart<I extends CartItem> {
  lines: CartLine<I>[];
  /** One more of the item; the warning when the stock stops it. */
  add: (item: I, technician?: Staff | null) => string | undefined;
  /** The quantity changed by delta (0 removes the line); the warning when the stock stops it. */
  step: (id: string, delta: number) => string | undefined;
  remove: (id: string) => void;
  assign: (id: string, technician: Staff | null) => void;
  clear: () => void;
}

export function useCart<I extends CartItem>(): Cart<I> {
  const [lines, setLines] = useState<CartLine<I>[]>([]);
  const apply = (r: CartOutcome<I>) => {
    if (r.warning) return r.warning;
    setLines(r.cart);
    return undefined;
  };
  return {
    lines,
    add: (item, technician = null) => apply(addToCart(lines, item, technician)),
    step: (id, delta) => apply(changeQuantity(lines, id, delta)),
    remove: (id) => setLines(removeLine(lines, id)),
    assign: (id, technician) => setLines(withTechnician(lines, id, technician)),
    clear: () => setLines([]),
  };
}
