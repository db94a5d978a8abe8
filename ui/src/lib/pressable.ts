// A clickable element that is not a <button> still takes the keyboard: a tab stop, the button
// role, and Enter or Space as a press.
import type { KeyboardEvent } from 'react';

export function pressable(press: () => void) {
  return {
    role: 'button' as const,
    tabIndex: 0,
    onClick: press,
    onKeyDown: (e: KeyboardEvent) => {
      if (e.key !== 'Enter' && e.key !== ' ') return;
      e.preventDefault();
      press();
    },
  };
}
