// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as KitApp, type FormInstance } from 'antd';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomerFormValues } from './customerData';
import { useCustomerSave, type CustomerSaveTexts } from './useCustomerSave';

const calls: [string, unknown][] = [];
let answer: () => Promise<unknown> = () => Promise.resolve({});
// The customers the phone look-up finds.
let holders: Record<string, unknown>[] = [];
vi.mock('@/shell/bridge', () => ({
  callCommand: (name: string, args: unknown) => {
    calls.push([name, args]);
    if (name === 'get_customers') return Promise.resolve({ data: holders, total: holders.length, page: 1, per_page: 100 });
    return answer();
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
beforeEach(() => {
  calls.length = 0;
  answer = () => Promise.resolve({});
  holders = [];
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

const TEXTS: CustomerSaveTexts = { created: '客户添加成功', updated: '客户更新成功', failure: (editing) => (editing ? '更新失败' : '添加失败') };

/** Mounts the flow over a form whose check passes with `values` or refuses with `refusal`, and saves once. */
async function saveOnce(opts: {
  customer?: { id: string };
  storedPhone?: string;
  values?: CustomerFormValues;
  refusal?: string;
  texts?: CustomerSaveTexts;
  /** The answer to a question, when one is asked: its button's text. */
  reply?: string;
}) {
  const form = {
    validateFields: () => (opts.refusal ? Promise.reject({ errorFields: [{ errors: [opts.refusal] }] }) : Promise.resolve(opts.values ?? {})),
  } as unknown as FormInstance<CustomerFormValues>;
  let done = 0;
  let save: () => Promise<void> = async () => undefined;
  const Probe = () => {
    save = useCustomerSave({
      form,
      customer: opts.customer ?? null,
      storedPhone: opts.storedPhone,
      canSeePhone: false,
      build: (v, o) => ({ name: v.name ?? '', ...(v.phone ? { phone: v.phone } : {}), editing: String(o.editing), seesPhone: String(o.canSeePhone) }),
      texts: opts.texts ?? TEXTS,
      onDone: () => done++,
    }).save;
    return null;
  };
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(<KitApp><Probe /></KitApp>));
  let asked = '';
  let saving: Promise<void> = Promise.resolve();
  await act(async () => {
    saving = save();
  });
  if (opts.reply) {
    // The question comes after the look-up: answer it once it stands.
    await vi.waitFor(async () => {
      await act(async () => undefined);
      expect(document.querySelector('.ant-modal-confirm')).not.toBeNull();
    });
    asked = document.querySelector('.ant-modal-confirm-title')?.textContent ?? '';
    const button = [...document.querySelectorAll<HTMLButtonElement>('.ant-modal-confirm button')].find((b) => b.textContent?.replace(/\s/g, '') === opts.reply);
    await act(async () => button?.click());
  }
  await act(async () => saving);
  return { done, asked, text: document.body.textContent ?? '' };
}

describe('the customer save flow', () => {
  it('adds a customer, or updates the edited one by its id, with the builder data and the success text', async () => {
    const added = await saveOnce({ values: { name: '林小姐' } });
    expect(calls).toEqual([['create_customer', { data: { name: '林小姐', editing: 'false', seesPhone: 'false' } }]]);
    expect([added.done, added.text]).toEqual([1, expect.stringContaining('客户添加成功')]);

    act(() => root?.unmount());
    calls.length = 0;
    const updated = await saveOnce({ customer: { id: 'c-1' }, values: { name: '林女士' } });
    expect(calls).toEqual([['update_customer', { id: 'c-1', data: { name: '林女士', editing: 'true', seesPhone: 'false' } }]]);
    expect([updated.done, updated.text]).toEqual([1, expect.stringContaining('客户更新成功')]);
  });

  it.each([
    ['an add asks, and adds once confirmed', undefined, undefined, '仍然保存', 'create_customer', 1],
    ['an add asks, and sends nothing when the user goes back', undefined, undefined, '返回修改', null, 0],
    ['an edit to a phone another holds asks too', { id: 'c-1' }, '13900000000', '仍然保存', 'update_customer', 1],
  ] as const)('a phone another customer holds: %s', async (_name, customer, storedPhone, reply, sent, done) => {
    holders = [{ id: 'c-9', name: '吴佳琪', phone: '13800001111' }];
    const r = await saveOnce({ customer, storedPhone, values: { name: '林小姐', phone: '13800001111' }, reply });
    expect(r.asked).toBe('该手机号已有客户：吴佳琪');
    expect(calls.filter(([n]) => n !== 'get_customers').map(([n]) => n)).toEqual(sent ? [sent] : []);
    expect(r.done).toBe(done);
  });

  it('asks nothing for an edit that keeps its stored phone, nor for a phone nobody else holds', async () => {
    holders = [{ id: 'c-9', name: '吴佳琪', phone: '13800001111' }];
    const kept = await saveOnce({ customer: { id: 'c-1' }, storedPhone: '13800001111', values: { name: '林女士', phone: '13800001111' } });
    expect([kept.done, calls.map(([n]) => n)]).toEqual([1, ['update_customer']]);
    act(() => root?.unmount());
    calls.length = 0;
    holders = [{ id: 'c-1', name: '林女士', phone: '13700007777' }];
    const own = await saveOnce({ customer: { id: 'c-1' }, storedPhone: '13900000000', values: { name: '林女士', phone: '13700007777' } });
    expect([own.done, calls.map(([n]) => n)]).toEqual([1, ['get_customers', 'update_customer']]);
  });

  it('shows a refused save after its failure text and stays open', async () => {
    answer = () => Promise.reject('手机号已存在');
    const r = await saveOnce({ customer: { id: 'c-1' }, values: { name: '林女士' } });
    expect(r.done).toBe(0);
    expect(r.text).toContain('更新失败: 手机号已存在');
  });

  it.each([
    ['under the fields only', false, ''],
    ['also as a message', true, '保存失败: 请输入客户姓名'],
  ])('sends nothing for a form that fails its rules, the message %s', async (_name, reportInvalid, shown) => {
    const r = await saveOnce({ refusal: '请输入客户姓名', texts: { ...TEXTS, failure: () => '保存失败', reportInvalid } });
    expect([calls.length, r.done]).toEqual([0, 0]);
    if (shown) expect(r.text).toContain(shown);
    else expect(r.text).not.toContain('请输入客户姓名');
  });
});
