import { describe, expect, it } from 'vitest';
import { deviceKind, loginSuccess, refusalText, requestFailureText, tickAuto, tickRemember, UNREACHABLE_TEXT } from './loginFlow';

describe('phone login answers', () => {
  it.each([
    [{ ok: true, body: { success: true, token: 't', user: { id: 'u', username: 'a' } } }, true],
    [{ ok: false, body: { success: true, token: 't', user: { id: 'u', username: 'a' } } }, false],
    [{ ok: true, body: { success: false, token: 't', user: { id: 'u' } } }, false],
    [{ ok: true, body: { success: true, token: 't' } }, false],
    [{ ok: true, body: { success: true, user: { id: 'u' } } }, false],
    [{ ok: true, body: {} }, false],
  ])('success of %j is %s', (answer, ok) => {
    expect(loginSuccess(answer) !== null).toBe(ok);
  });

  it.each([
    [{ message: '账号已停用', error: 'x' }, '账号已停用'],
    [{ message: '', error: '用户名或密码错误' }, '用户名或密码错误'],
    [{ error: '请求过于频繁，请稍后再试' }, '请求过于频繁，请稍后再试'],
    [{}, '登录失败'],
    [{ error: 42 }, '登录失败'],
  ])('refusal %j reads %s', (body, text) => {
    expect(refusalText(body)).toBe(text);
  });

  it.each([
    [new TypeError('Failed to fetch'), UNREACHABLE_TEXT],
    [new TypeError('NetworkError when attempting to fetch resource.'), UNREACHABLE_TEXT],
    [new TypeError('fetch failed'), UNREACHABLE_TEXT],
    [new TypeError('Load failed'), UNREACHABLE_TEXT],
    [new Error('证书无效'), '证书无效'],
    [new Error(''), '登录失败'],
    [undefined, '登录失败'],
  ])('request failure %s reads %s', (error, text) => {
    expect(requestFailureText(error)).toBe(text);
  });
});

describe('remember and automatic login', () => {
  it('unticking remember unticks automatic login; ticking automatic login ticks remember', () => {
    expect(tickRemember(false, true)).toEqual({ remember: false, auto: false });
    expect(tickRemember(true, false)).toEqual({ remember: true, auto: false });
    expect(tickAuto(true, false)).toEqual({ remember: true, auto: true });
    expect(tickAuto(false, true)).toEqual({ remember: true, auto: false });
  });
});

describe('the device name', () => {
  it.each([
    [390, { device_name: '手机', device_type: 'phone' }],
    [599, { device_name: '手机', device_type: 'phone' }],
    [600, { device_name: '平板', device_type: 'tablet' }],
    [1024, { device_name: '平板', device_type: 'tablet' }],
  ])('a short side of %i px', (side, kind) => {
    expect(deviceKind(side)).toEqual(kind);
  });
});
