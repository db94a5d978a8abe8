import { describe, expect, it } from 'vitest';
import type { ConnectedDevice } from '@/shell/commands/settings';
import { connectedAtText, deviceTypeTag, deviceUser, devicesOf, diskNotice, mobileAccessValues, onlineCount, phoneAddresses } from './mobileAccess';

const device = (over: Partial<ConnectedDevice>): ConnectedDevice => ({
  id: 'd1',
  device_name: '手机',
  device_type: 'phone',
  ip_address: null,
  user_account_id: 'ua1',
  employee_id: null,
  username: 'li',
  employee_name: null,
  connected_at: '2026-03-01 10:15:42',
  last_seen: '2026-03-01 10:15:42',
  status: 'active',
  ...over,
});

describe('mobile access tab', () => {
  it.each([
    [{ mobile_access_enabled: true, mobile_theme: 'ocean-blue' }, { accessEnabled: true, mobileTheme: 'ocean-blue' }],
    [{ mobile_access_enabled: false, mobile_theme: '' }, { accessEnabled: false, mobileTheme: 'rose-gold' }],
    [{ success: true, data: { mobile_access_enabled: true } }, { accessEnabled: true, mobileTheme: 'rose-gold' }],
    [null, { accessEnabled: false, mobileTheme: 'rose-gold' }],
  ])('configuration %j shows %j', (reply, values) => {
    expect(mobileAccessValues(reply)).toEqual(values);
  });

  it('counts only active rows and reads both answer forms', () => {
    const rows = [device({}), device({ id: 'd2', status: 'disconnected' }), device({ id: 'd3' })];
    expect(onlineCount(devicesOf(rows))).toBe(2);
    expect(onlineCount(devicesOf({ success: true, data: rows }))).toBe(2);
    expect(devicesOf('nonsense')).toEqual([]);
  });

  it.each([
    ['phone', '手机', 'blue'],
    ['tablet', '平板', 'purple'],
    ['guest', '公共', 'orange'],
    ['kiosk', 'kiosk', ''],
  ])('type %s shows %s', (type, text, color) => {
    expect(deviceTypeTag(type)).toEqual({ text, color });
  });

  it('names the login by employee, else account, else "-"; cuts the time to minutes', () => {
    expect(deviceUser(device({ employee_name: '小李' }))).toEqual({ text: '小李', kind: 'employee' });
    expect(deviceUser(device({}))).toEqual({ text: 'li', kind: 'account' });
    expect(deviceUser(device({ username: null }))).toEqual({ text: '-', kind: 'none' });
    expect(connectedAtText(device({}))).toBe('2026-03-01 10:15');
    expect(connectedAtText(device({ connected_at: '' }))).toBe('-');
  });
});

describe('the address phones open', () => {
  it.each([
    [{ addresses: ['192.168.1.20'], port: 5000, urls: ['http://192.168.1.20:5000/m'] }, { port: 5000, urls: ['http://192.168.1.20:5000/m'] }],
    [{ addresses: [], port: 5001, urls: [] }, { port: 5001, urls: [] }],
    [{ urls: ['', 7, 'http://10.0.0.2:5000/m'] }, { port: null, urls: ['http://10.0.0.2:5000/m'] }],
    [null, { port: null, urls: [] }],
  ])('%j', (reply, shown) => expect(phoneAddresses(reply)).toEqual(shown));
});

describe('the disk notice', () => {
  it.each([
    [{ uploads_stopped: true, disk_free_bytes: 1 }, '磁盘空间不足，已停止接收上传'],
    [{ uploads_stopped: false, disk_free_bytes: 1 }, null],
    [{ uploads_stopped: 'yes' }, null],
    [null, null],
  ])('answer %j shows %j', (reply, text) => {
    expect(diskNotice(reply)).toBe(text);
  });
});
