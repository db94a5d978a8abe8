import { describe, expect, it } from 'vitest';
import { signalingUrl } from './signaling';

describe('signaling address', () => {
  it.each([
    ['http://192.168.1.10:5000', 'tok', 'ws://192.168.1.10:5000/api/ws?device_id=device-abc&device_name=%E6%89%8B%E6%9C%BA&auth_token=tok'],
    ['https://192.168.1.10:5000', null, 'wss://192.168.1.10:5000/api/ws?device_id=device-abc&device_name=%E6%89%8B%E6%9C%BA'],
    ['HTTP://pc:5000', '', 'HTTP://pc:5000/api/ws?device_id=device-abc&device_name=%E6%89%8B%E6%9C%BA'],
    ['http://pc:5000', 'a b&c', 'ws://pc:5000/api/ws?device_id=device-abc&device_name=%E6%89%8B%E6%9C%BA&auth_token=a+b%26c'],
  ])('%s with token %j', (server, token, expected) => {
    expect(signalingUrl(server, 'device-abc', token)).toBe(expected);
  });
});
