import { describe, expect, it } from 'vitest';
import { unwrapObject as settingsObject } from '@/shell/reply';
import { INDUSTRY_OPTIONS, settingsWrites, valuesFromSettings } from './storeInfo';

describe('valuesFromSettings', () => {
  it('applies the defaults to absent and empty keys', () => {
    for (const settings of [{}, { store_name: '', industry_type: '', business_hours_start: '', business_hours_end: '', store_logo: '' }]) {
      expect(valuesFromSettings(settings)).toEqual({
        storeName: '',
        industry: '美容',
        address: '',
        phone: '',
        hours: ['09:00', '21:00'],
        description: '',
        logo: '',
      });
    }
  });

  it('takes stored texts as they are', () => {
    const v = valuesFromSettings({ store_name: ' 悦颜 ', industry_type: 'SPA', business_hours_start: '10:00', business_hours_end: '02:00', store_logo: 'data:x' });
    expect(v.storeName).toBe(' 悦颜 ');
    expect(v.industry).toBe('SPA');
    expect(v.hours).toEqual(['10:00', '02:00']);
    expect(v.logo).toBe('data:x');
  });

  it('reads the map also under a data member', () => {
    expect(settingsObject({ data: { store_name: 'a' } })).toEqual({ store_name: 'a' });
    expect(settingsObject(null)).toEqual({});
    expect(settingsObject(['x'])).toEqual({});
  });
});

describe('settingsWrites', () => {
  it('writes the seven keys in order when everything is filled', () => {
    expect(settingsWrites({ storeName: 'n', industry: 'SPA', address: 'a', phone: 'p', hours: ['09:00', '21:00'], description: '', logo: 'data:l' })).toEqual([
      { key: 'store_name', value: 'n' },
      { key: 'store_address', value: 'a' },
      { key: 'store_phone', value: 'p' },
      { key: 'industry_type', value: 'SPA' },
      { key: 'business_hours_start', value: '09:00' },
      { key: 'business_hours_end', value: '21:00' },
      { key: 'store_description', value: '' },
      { key: 'store_logo', value: 'data:l' },
    ]);
  });

  it('leaves out cleared hours, an unset description and a removed logo', () => {
    expect(settingsWrites({ storeName: 'n', industry: 'SPA', hours: null, description: undefined, logo: '' }).map((w) => w.key)).toEqual([
      'store_name',
      'store_address',
      'store_phone',
      'industry_type',
    ]);
    expect(settingsWrites({ storeName: 'n', industry: '', address: undefined }).slice(1, 4).map((w) => w.value)).toEqual(['', '', '美容']);
  });
});

it('offers the 31 industries', () => {
  expect(INDUSTRY_OPTIONS).toHaveLength(31);
  expect(INDUSTRY_OPTIONS[0]).toBe('美容');
  expect(INDUSTRY_OPTIONS[30]).toBe('综合门店');
});
