// A page's cart: the lines and the edits of the cashier, each edit that the stock stops
// answering with its warning (the page shows it) and leaving the cart as it was. The consumables
// of its services are read as they are added, so that a line names a shortage before checkout.
import { useState } from 'react';
import { callCommand } from '@/shell/bridge';
import { unwrapList } from '@/shell/reply';
import { useCommand } from '@/shell/useCommand';
import {
  addToCart,
  changeQuantity,
  consumableShortages,
  removeLine,
  withTechnician,
  type CartItem,
  type CartLine,
  type CartOutcome,
  type ConsumableUse,
  type Staff,
} from './cart';

export interface Cart<I extends CartItem> {
  lines: CartLine<I>[];
  /** One more of the item; the warning when the stock stops it. */
  add: (item: I, technician?: Staff | null) => string | undefined;
  /** The quantity changed by delta (0 removes the line); the warning when the stock stops it. */
  step: (id: string, delta: number) => string | undefined;
  remove: (id: string) => void;
  assign: (id: string, technician: Staff | null) => void;
  clear: () => void;
  /** The line's consumable shortages at its quantity (none for goods, or while unread). */
  shortages: (id: string) => string[];
}

/** A service's consumables; none when they cannot be read (the checkout still checks them). */
async function usesOf(serviceId: string): Promise<ConsumableUse[]> {
  try {
    return unwrapList<ConsumableUse>(await callCommand('get_service_consumables', { service_id: serviceId }));
  } catch {
    return [];
  }
}

export function useCart<I extends CartItem>(): Cart<I> {
  const [lines, setLines] = useState<CartLine<I>[]>([]);
  const services = [...new Set(lines.filter((l) => l.item.type === 'service').map((l) => l.item.id))].sort();
  // Read again whenever the set of services changes: a service added anew reads today's stock.
  const uses = useCommand(async () => new Map(await Promise.all(services.map(async (id) => [id, await usesOf(id)] as const))), [services.join('\n')]);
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
    shortages: (id) => {
      const line = lines.find((l) => l.item.id === id && l.item.type === 'service');
      return line ? consumableShortages(uses.data?.get(id), line.quantity) : [];
    },
  };
}
