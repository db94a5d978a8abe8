import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AnswerError, keyedSender, LOST_ANSWER_PAUSES_MS, refusedWrite } from './keyedWrite';
import { memoryStorage } from '@/testing/memoryStorage';

/** A transmit whose answers the test gives one by one: each call waits for answer() or fail(). */
function wire() {
  const calls: { key: string; body: unknown; settle: { resolve(v: unknown): void; reject(e: unknown): void } }[] = [];
  const transmit = (key: string, body: unknown) => new Promise<unknown>((resolve, reject) => calls.push({ key, body, settle: { resolve, reject } }));
  const last = () => calls[calls.length - 1].settle;
  // Settles the newest call and lets its handlers run.
  const answer = async (v: unknown) => {
    last().resolve(v);
    await vi.advanceTimersByTimeAsync(0);
  };
  const fail = async (e: unknown) => {
    last().reject(e);
    await vi.advanceTimersByTimeAsync(0);
  };
  return { calls, transmit, answer, fail };
}

const cart = { items: [{ id: 's1', price: 168 }], payments: [{ method: 'wechat', amount: 168 }] };
const lostNetwork = () => new TypeError('Failed to fetch');

describe('a keyed write whose answer was lost', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.stubGlobal('sessionStorage', memoryStorage());
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it('holds the request and sends the same key and body again, by itself and then by 重试, until the answer', async () => {
    const w = wire();
    const sender = keyedSender('checkoutRequestKey', w.transmit);
    const states: string[] = [];
    sender.subscribe(() => states.push(JSON.stringify(sender.state())));
    let settled: unknown = 'pending';
    void sender.send(cart).then((v) => (settled = v));
    expect(sender.state()).toEqual({ locked: true, lost: false, manual: false, sending: true });
    await w.fail(lostNetwork());
    expect(sender.state()).toEqual({ locked: true, lost: true, manual: false, sending: false });
    // Another content meanwhile is refused and never sent.
    await expect(sender.send({ ...cart, payments: [{ method: 'cash', amount: 168 }] })).rejects.toThrow();
    expect(w.calls).toHaveLength(1);
    // The automatic tries, each after its pause; each lost again.
    for (const pause of LOST_ANSWER_PAUSES_MS) {
      await vi.advanceTimersByTimeAsync(pause - 1);
      const before = w.calls.length;
      await vi.advanceTimersByTimeAsync(1);
      expect(w.calls).toHaveLength(before + 1);
      await w.fail(new AnswerError('请求正在处理，请稍后', 409, true));
    }
    expect(sender.state()).toEqual({ locked: true, lost: true, manual: true, sending: false });
    // Nothing more by itself: the 重试 button sends.
    await vi.advanceTimersByTimeAsync(60_000);
    expect(w.calls).toHaveLength(1 + LOST_ANSWER_PAUSES_MS.length);
    sender.retry();
    expect(sender.state().sending).toBe(true);
    sender.retry(); // a second tap while it is on its way sends nothing more
    expect(w.calls).toHaveLength(2 + LOST_ANSWER_PAUSES_MS.length);
    await w.fail(new AnswerError('API error: 503', 503, false));
    expect(sender.state()).toMatchObject({ locked: true, manual: true });
    sender.retry();
    await w.answer({ order: { id: 'o1' } });
    expect(settled).toEqual({ order: { id: 'o1' } });
    expect(sender.state()).toEqual({ locked: false, lost: false, manual: false, sending: false });
    expect(new Set(w.calls.map((c) => c.key)).size).toBe(1);
    for (const c of w.calls) expect(c.body).toBe(cart);
    expect(states.at(-1)).toBe(JSON.stringify(sender.state()));
    // Stored: the same cart again is a new sale.
    void sender.send(cart);
    expect(w.calls.at(-1)!.key).not.toBe(w.calls[0].key);
  });

  it('unlocks on a refusal only, which rejects with the service reason', async () => {
    const w = wire();
    const sender = keyedSender('checkoutRequestKey', w.transmit);
    const done = sender.send(cart).catch((e: unknown) => e);
    await w.fail(new AnswerError('API error: 500', 500, true));
    expect(sender.state().locked).toBe(true);
    sender.retry();
    await w.fail(new AnswerError('库存不足', 200, true));
    expect(await done).toMatchObject({ message: '库存不足', status: 200 });
    expect(sender.state().locked).toBe(false);
    expect(w.calls.map((c) => c.key)).toEqual([w.calls[0].key, w.calls[0].key]);
    // Nothing was stored: the same cart keeps its key, another gets another.
    void sender.send(cart);
    expect(w.calls[2].key).toBe(w.calls[0].key);
  });

  it('keeps the content key over a reload, so the same cart rung again is the same request', async () => {
    const w = wire();
    void keyedSender('checkoutRequestKey', w.transmit).send(cart);
    await w.fail(lostNetwork());
    // The page starts again; the window's session storage stays.
    vi.resetModules();
    const again = await import('./keyedWrite');
    void again.keyedSender('checkoutRequestKey', w.transmit).send(structuredClone(cart));
    expect(w.calls[1].key).toBe(w.calls[0].key);
  });

  it('goes on, in a page opened after a reload, with the request held there, for its own page only', async () => {
    const w = wire();
    void keyedSender('checkoutRequestKey', w.transmit, { keep: true }).send(cart, { account: 'u1', lines: ['眼部护理'] });
    await w.fail(lostNetwork());
    vi.resetModules();
    const { keyedSender: fresh, AnswerError: FreshAnswerError } = await import('./keyedWrite');
    const page = fresh<typeof cart, unknown>('checkoutRequestKey', w.transmit, { keep: true });
    // Another account's page leaves it for its own.
    expect(page.resume((note) => (note as { account: string }).account === 'u2')).toBeNull();
    expect(w.calls).toHaveLength(1);
    const held = page.resume((note) => (note as { account: string }).account === 'u1')!;
    expect(held.body).toEqual(cart);
    expect(held.note).toEqual({ account: 'u1', lines: ['眼部护理'] });
    expect(page.state().locked).toBe(true);
    expect(w.calls[1]).toMatchObject({ key: w.calls[0].key, body: cart });
    // Only one held request at a time.
    expect(page.resume()).toBeNull();
    const refused = held.answer.catch((e: unknown) => e);
    await w.fail(new FreshAnswerError('没有权限执行该操作', 200, true));
    expect(await refused).toMatchObject({ message: '没有权限执行该操作' });
    await expect(held.answer).rejects.toThrow('没有权限执行该操作');
    // Refused: nothing is held any more.
    expect(fresh('checkoutRequestKey', w.transmit, { keep: true }).resume()).toBeNull();
  });

  it('keeps nothing for a page that does not ask to, and nothing once answered', async () => {
    const w = wire();
    void keyedSender('photoRequestKey', w.transmit).send({ image: 'x' });
    await w.fail(lostNetwork());
    expect(keyedSender('photoRequestKey', w.transmit, { keep: true }).resume()).toBeNull();
    const kept = keyedSender('checkoutRequestKey', w.transmit, { keep: true });
    const done = kept.send(cart);
    await w.answer({ ok: 1 });
    await done;
    expect(keyedSender('checkoutRequestKey', w.transmit, { keep: true }).resume()).toBeNull();
  });

  it('sends nothing more once the page stopped it', async () => {
    const w = wire();
    const sender = keyedSender('photoRequestKey', w.transmit);
    void sender.send({ image: 'x' });
    await w.fail(lostNetwork());
    sender.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(w.calls).toHaveLength(1);
    expect(sender.state().locked).toBe(false);
  });

  it.each([
    ['the command refused (whole answer)', new AnswerError('库存不足', 200, true), true],
    ['the route refused', new AnswerError('订单不存在', 404, true), true],
    ['a refused argument', new AnswerError('请求编号已用于其他内容', 422, true), true],
    ['the session ended (the key not looked at)', new AnswerError('未登录或会话已过期', 401, true), false],
    ['held back by the pace', new AnswerError('请求过于频繁', 429, true), false],
    ['the desktop host refused', '客户不存在', true],
    ['the same key still running', new AnswerError('请求正在处理，请稍后', 409, true), false],
    ['the service failed', new AnswerError('服务暂时不可用', 500, true), false],
    ['a 503 without the error body', new AnswerError('API error: 503', 503, false), false],
    ['a 4xx without the error body', new AnswerError('API error: 404', 404, false), false],
    ['no answer', lostNetwork(), false],
    ['an answer cut short', new SyntaxError('Unexpected end of JSON input'), false],
  ])('%s: refused %s', (_, e, refused) => {
    expect(refusedWrite(e)).toBe(refused);
  });
});
