// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as KitApp, type FormInstance } from 'antd';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CustomerFormValues } from './customerData';
import { useCustomerSave, type CustomerSaveTexts } from './useCustomerSave';

const calls: [string, unknown][] = [];
let answer: () => Promise<unknown> = () => Promise.resolve({});
vi.mock('@/shell/bridge', () => ({
  callCommand: (name: string, args: unknown) => {
    calls.push([name, args]);
    return answer();
  },
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
beforeEach(() => {
  calls.length = 0;
  answer = () => Promise.resolve({});
});
afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

const TEXTS: CustomerSaveTexts = { created: '客户添加成功', updated: '客户更新成功', failure: (editing) => (editing ? '更新失败' : '添加失败') };

/** Mounts the flow over a form whose check passes with `values` or refuses with `refusal`, and saves once. */
async function saveOnce(opts: { customer?: { id: string }; values?: CustomerFormValues; refusal?: string; texts?: CustomerSaveTexts }) {
  const form = {
    validateFields: () => (opts.refusal ? Promise.reject({ errorFields: [{ errors: [opts.refusal] }] }) : Promise.resolve(opts.values ?? {})),
  } as unknown as FormInstance<CustomerFormValues>;
  let done = 0;
  let save: () => Promise<void> = async () => undefined;
  const Probe = () => {
    save = useCustomerSave({
      form,
      customer: opts.customer ?? null,
      canSeePhone: false,
      build: (v, o) => ({ name: v.name ?? '', editing: String(o.editing), seesPhone: String(o.canSeePhone) }),
      texts: opts.texts ?? TEXTS,
      onDone: () => done++,
    }).save;
    return null;
  };
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(<KitApp><Probe /></KitApp>));
  await act(async () => save());
  return { done, text: document.body.textContent ?? '' };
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
