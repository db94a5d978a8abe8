// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BackButton, type BackButtonProps } from './BackButton';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function render(props: BackButtonProps): HTMLButtonElement {
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(<BackButton {...props} />));
  return host.querySelector('button')!;
}

const hover = (el: Element) => act(() => void el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })));

describe('BackButton', () => {
  it('reads 返回 by default, switches its background on hover and calls onClick', () => {
    const onClick = vi.fn();
    const button = render({ onClick });
    expect(button.textContent).toBe('返回');
    expect(button.style.background).toBe('rgb(245, 245, 245)');
    hover(button);
    expect(button.style.background).toBe('rgb(235, 235, 235)');
    act(() => button.click());
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it('ignores clicks and hover while disabled; style entries win', () => {
    const onClick = vi.fn();
    const button = render({ onClick, disabled: true, label: '上一步', style: { marginTop: 8 } });
    hover(button);
    expect(button.style.background).toBe('rgb(245, 245, 245)');
    expect(button.style.opacity).toBe('0.4');
    expect(button.style.cursor).toBe('not-allowed');
    expect(button.style.marginTop).toBe('8px');
    act(() => button.click());
    expect(onClick).not.toHaveBeenCalled();
    expect(button.textContent).toBe('上一步');
  });

  it.each([
    ['iconOnly', ''],
    ['mobile', '返回'],
  ] as const)('variant %s shows %j', (variant, text) => {
    const button = render({ variant });
    expect(button.textContent).toBe(text);
    expect(button.querySelector('.anticon-arrow-left')).not.toBeNull();
  });
});
