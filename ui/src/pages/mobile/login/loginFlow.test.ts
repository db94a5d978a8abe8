import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { deviceKeyOf, deviceKind, loginSuccess, postLogin, refusalText, requestFailureText, retryAfterSeconds, tickAuto, tickRemember, UNREACHABLE_TEXT, waitText } from './loginFlow';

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

describe('the wait of a paced login', () => {
  it.each([
    ['3', 3],
    [' 5 ', 5],
    ['1', 1],
    ['60', 60],
    ['0', null],
    ['61', null],
    ['-1', null],
    ['2.5', null],
    ['Wed, 21 Oct 2015 07:28:00 GMT', null],
    ['', null],
    [null, null],
  ])('Retry-After %j is %j', (header, seconds) => {
    expect(retryAfterSeconds(header)).toBe(seconds);
  });

  it('counts down on the button', () => {
    expect(waitText(3)).toBe('请稍候 3 秒后重试');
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

describe('the device key of each user name', () => {
  const stored = new Map<string, string>();
  let sent: Record<string, unknown>[] = [];
  let answers: { status: number; body: unknown; headers?: Record<string, string> }[] = [];

  beforeEach(() => {
    stored.clear();
    sent = [];
    answers = [];
    vi.stubGlobal('localStorage', {
      getItem: (k: string) => stored.get(k) ?? null,
      setItem: (k: string, v: string) => void stored.set(k, v),
      removeItem: (k: string) => void stored.delete(k),
    });
    vi.stubGlobal('fetch', async (_url: string, init: { body: string }) => {
      sent.push(JSON.parse(init.body) as Record<string, unknown>);
      const a = answers.shift() ?? { status: 500, body: {} };
      return new Response(JSON.stringify(a.body), { status: a.status, headers: a.headers });
    });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const granted = (key?: string) => ({ status: 200, body: { success: true, token: 't', user: { id: 'u' }, ...(key ? { device_key: key } : {}) } });
  const refused = { status: 401, body: { success: false, error: '用户名或密码错误' } };

  it('keeps the answered key in local storage and sends it with the next login of that name only', async () => {
    answers.push(granted('key-amy'), granted('key-amy'), granted('key-bob'));
    await postLogin('http://pc', 'amy', 'pw');
    expect(sent[0]).not.toHaveProperty('device_key');
    expect(JSON.parse(stored.get('mobile_device_keys') ?? '{}')).toEqual({ amy: 'key-amy' });
    await postLogin('http://pc', 'amy', 'pw');
    expect(sent[1].device_key).toBe('key-amy');
    await postLogin('http://pc', 'bob', 'pw');
    expect(sent[2]).not.toHaveProperty('device_key');
    expect(JSON.parse(stored.get('mobile_device_keys') ?? '{}')).toEqual({ amy: 'key-amy', bob: 'key-bob' });
  });

  it('replaces a name’s key with a new one answered, and keeps it through refusals and answers without one', async () => {
    stored.set('mobile_device_keys', JSON.stringify({ amy: 'old' }));
    answers.push(refused, granted(), { status: 200, body: { success: false, device_key: 'x' } }, granted('new'));
    for (let i = 0; i < 4; i++) await postLogin('http://pc', 'amy', 'pw');
    expect(sent.map((b) => b.device_key)).toEqual(['old', 'old', 'old', 'old']);
    expect(deviceKeyOf('amy')).toBe('new');
  });

  it('reads the wait of a paced refusal, and only of a 429', async () => {
    const tooMany = { success: false, error: '请求过于频繁，请稍后再试' };
    answers.push({ status: 429, body: tooMany, headers: { 'Retry-After': '3' } }, { status: 429, body: tooMany }, { status: 401, body: refused.body, headers: { 'Retry-After': '3' } });
    const waits = [];
    for (let i = 0; i < 3; i++) waits.push((await postLogin('http://pc', 'amy', 'pw')).retryAfter);
    expect(waits).toEqual([3, null, null]);
  });

  it.each([
    ['not json', 'amy'],
    ['[1]', 'amy'],
    ['{"amy":7}', 'amy'],
    ['{"amy":""}', 'amy'],
    ['{}', '__proto__'],
    ['{}', 'constructor'],
  ])('stored %s has no key for %s', (text, name) => {
    stored.set('mobile_device_keys', text);
    expect(deviceKeyOf(name)).toBeNull();
  });
});
