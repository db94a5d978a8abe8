import { beforeEach, describe, expect, it } from 'vitest';
import { MODULE_CATALOGUE, useModuleStore } from './moduleStore';

const initial = useModuleStore.getState();

describe('module store', () => {
  beforeEach(() => useModuleStore.setState({ enabledModules: initial.enabledModules, isLoaded: false }));

  it('lists the eight menu modules at start, never mobile or route-less ones', () => {
    const ids = useModuleStore.getState().getEnabledSidebarModules().map((m) => m.id);
    expect(ids).toEqual(['dashboard', 'customer', 'appointment', 'billing', 'inventory', 'analytics', 'ai_basic', 'settings']);
    expect(MODULE_CATALOGUE).toHaveLength(12);
  });

  it('keeps the core modules and the AI entry with an empty list', () => {
    useModuleStore.getState().loadModules([]);
    const s = useModuleStore.getState();
    expect(s.isLoaded).toBe(true);
    expect(s.isModuleEnabled('dashboard')).toBe(true);
    expect(s.isModuleEnabled('settings')).toBe(true);
    expect(s.isModuleEnabled('customer')).toBe(false);
    expect(s.getEnabledSidebarModules().map((m) => m.id)).toEqual(['dashboard', 'ai_basic', 'settings']);
  });

  it('answers false for an id outside the catalogue', () => {
    expect(useModuleStore.getState().isModuleEnabled('employee')).toBe(false);
  });

  it('lists the seven optional modules', () => {
    expect(useModuleStore.getState().getOptionalModules().map((m) => m.id)).toEqual([
      'customer',
      'appointment',
      'billing',
      'inventory',
      'analytics',
      'multi_store',
      'ai_advanced',
    ]);
  });
});
