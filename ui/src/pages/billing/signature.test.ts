import { describe, expect, it } from 'vitest';
import { signatureOutcome, signatureRequestUrl, unreachableReason, unreadableReason } from './signature';

describe('signatureRequestUrl', () => {
  it.each([
    [null, 5000],
    [{}, 5000],
    [{ api_port: '5123' }, 5123],
    [{ api_port: ' 6000 ' }, 6000],
    [{ api_port: 'abc' }, 5000],
    [{ api_port: '70000' }, 5000],
    [{ api_port: '0' }, 5000],
    [{ api_port: '1.5' }, 5000],
  ])('%j gives port %j', (s, port) => expect(signatureRequestUrl(s)).toBe(`http://localhost:${port}/api/signature/request`));
});

describe('signatureOutcome', () => {
  it.each([
    [{ success: true, message: '签字请求已发送', target_device: 'iPad' }, 'success', '签字请求已发送到 iPad'],
    [{ success: true, target_device: '' }, 'success', '签字请求已发送到 平板'],
    [{ success: false, message: '没有已连接的移动设备' }, 'warning', '没有已连接的移动设备'],
    [{ success: false }, 'warning', '没有已连接的平板设备'],
    [null, 'error', '发送签字请求失败'],
  ])('%j is a %s: %s', (a, kind, text) => expect(signatureOutcome(a)).toEqual({ kind, text }));

  it('a request without an answer says why', () => {
    expect(signatureOutcome(null, unreachableReason(5123))).toEqual({ kind: 'error', text: '发送签字请求失败: 局域网服务未运行或无法连接（端口 5123）' });
    expect(signatureOutcome(null, unreadableReason(502))).toEqual({ kind: 'error', text: '发送签字请求失败: 局域网服务的回答无法识别（HTTP 502）' });
    // an answer beats a reason
    expect(signatureOutcome({ success: false, message: '指定的设备未连接' }, unreachableReason(1))).toEqual({ kind: 'warning', text: '指定的设备未连接' });
  });
});
