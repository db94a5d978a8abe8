// A card or row that acts when clicked is a button to the keyboard and to assistive
// technology too: a role, a tab stop, and Enter or Space to act.
import type { KeyboardEvent } from 'react';

export function clickable(act: () => void, disabled = false) {
  return {
    role: 'button' as const,
    tabIndex: disabled ? -1 : 0,
    'aria-disabled': disabled || undefined,
    onClick: disabled ? undefined : act,
    onKeyDown: (e: KeyboardEvent) => {
      if (disabled || (e.key !== 'Enter' && e.key !== ' ')) return;
      e.preventDefault();
      act();
    },
  };
}
