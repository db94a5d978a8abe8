// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '@/testing/jsdomKit';
import { ThemeSettingsTab, ThemeTab } from './ThemeSettingsTab';
import { THEME_STORAGE_KEY, useThemeStore } from './themeStore';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let host: HTMLDivElement;

beforeAll(stubMatchMedia);

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  host?.remove();
});

function render() {
  host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(<ThemeSettingsTab />));
}

const selected = () => [...host.querySelectorAll('.theme-card[data-selected="true"]')].map((c) => c.getAttribute('data-theme-id'));

describe('theme settings tab', () => {
  it('shows four groups with the default theme selected under 暖色', () => {
    expect(ThemeTab).toBe(ThemeSettingsTab);
    render();
    const groups = [...host.querySelectorAll('.theme-group')];
    expect(groups.map((g) => g.getAttribute('data-category'))).toEqual(['light', 'warm', 'cool', 'dark']);
    expect(host.querySelectorAll('.theme-card')).toHaveLength(12);
    expect(selected()).toEqual(['rose-gold']);
    expect(groups[1].querySelector('.theme-card[data-selected="true"]')?.textContent).toContain('玫瑰金');
  });

  it('switches the whole page on a click and remembers the choice', () => {
    render();
    const obsidian = host.querySelector<HTMLElement>('.theme-card[data-theme-id="obsidian"]')!;
    act(() => obsidian.click());
    expect(selected()).toEqual(['obsidian']);
    expect(useThemeStore.getState().currentThemeId).toBe('obsidian');
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('obsidian');
    expect(document.documentElement.getAttribute('data-theme')).toBe('obsidian');
    expect(document.documentElement.style.getPropertyValue('--theme-primary')).toBe('#E06070');
    expect(document.documentElement.style.colorScheme).toBe('dark');
    // each card keeps its own theme's colours whatever is selected
    const roseBorder = host.querySelector<HTMLElement>('.theme-card[data-theme-id="rose-gold"]')!.style.border;
    expect(roseBorder).toContain('transparent');
    act(() => obsidian.click());
    expect(selected()).toEqual(['obsidian']);
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe('obsidian');
  });

  it('ignores an unknown theme id', () => {
    const before = useThemeStore.getState();
    localStorage.setItem(THEME_STORAGE_KEY, before.currentThemeId);
    before.setTheme('no-such-theme');
    const after = useThemeStore.getState();
    expect(after.currentThemeId).toBe(before.currentThemeId);
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe(before.currentThemeId);
  });
});
