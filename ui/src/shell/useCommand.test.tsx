// @vitest-environment jsdom
import { act, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { App as KitApp } from 'antd';
import { afterEach, describe, expect, it } from 'vitest';
import { useCommand, useSave, useSaveGroup, type CommandState, type SaveOptions, type SaveState } from './useCommand';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
});

function mount(node: React.ReactNode) {
  const host = document.createElement('div');
  document.body.appendChild(host);
  root = createRoot(host);
  act(() => root!.render(<KitApp>{node}</KitApp>));
}

/** A load that the test settles by hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

describe('useCommand', () => {
  it('loads on mount with loading and error state', async () => {
    const first = deferred<string>();
    let seen: CommandState<string> | null = null;
    const Probe = () => {
      seen = useCommand(() => first.promise);
      return null;
    };
    mount(<Probe />);
    expect(seen!.loading).toBe(true);
    await act(async () => first.resolve('门店'));
    expect([seen!.data, seen!.loading, seen!.error]).toEqual(['门店', false, null]);
  });

  it('keeps only the newest of overlapping loads, whichever settles last', async () => {
    const loads = [deferred<string>(), deferred<string>()];
    let calls = 0;
    let seen: CommandState<string> | null = null;
    let setKey: (k: number) => void = () => undefined;
    const Probe = () => {
      const [key, set] = useState(0);
      setKey = set;
      seen = useCommand(() => loads[calls++].promise, [key]);
      return null;
    };
    mount(<Probe />);
    act(() => setKey(1)); // a second load while the first still runs
    await act(async () => loads[1].resolve('new'));
    await act(async () => loads[0].resolve('old'));
    expect(seen!.data).toBe('new');
    expect(seen!.loading).toBe(false);

    // An older failure does not overwrite a newer answer either.
    loads.push(deferred<string>(), deferred<string>());
    act(() => setKey(2));
    act(() => setKey(3));
    await act(async () => loads[3].resolve('newest'));
    await act(async () => loads[2].reject('超时'));
    expect([seen!.data, seen!.error]).toEqual(['newest', null]);
  });

  it('reports the failed load as its text', async () => {
    let seen: CommandState<string> | null = null;
    const Probe = () => {
      seen = useCommand(() => Promise.reject(new Error('没有权限执行该操作')));
      return null;
    };
    mount(<Probe />);
    await act(async () => undefined);
    expect([seen!.loading, seen!.error]).toEqual([false, '没有权限执行该操作']);
  });

  it('words the failed load with the given formatter', async () => {
    let seen: CommandState<string> | null = null;
    const Probe = () => {
      seen = useCommand(() => Promise.reject(new Error('客户不存在')), [], { errorText: (e) => `Error: ${(e as Error).message}` });
      return null;
    };
    mount(<Probe />);
    await act(async () => undefined);
    expect(seen!.error).toBe('Error: 客户不存在');
  });
  it('keeps the last answer when a reload fails, and tells onError of the newest failure only', async () => {
    const loads = [deferred<string>(), deferred<string>(), deferred<string>()];
    let calls = 0;
    const told: unknown[] = [];
    let seen: CommandState<string> | null = null;
    const Probe = () => {
      seen = useCommand(() => loads[calls++].promise, [], { onError: (e) => told.push(e) });
      return null;
    };
    mount(<Probe />);
    await act(async () => loads[0].resolve('会员等级'));
    let older: Promise<void> = Promise.resolve();
    act(() => {
      older = seen!.reload();
    });
    let newer: Promise<void> = Promise.resolve();
    act(() => {
      newer = seen!.reload();
    });
    await act(async () => {
      loads[1].reject('旧的超时');
      loads[2].reject(new Error('数据库忙'));
      await Promise.all([older, newer]);
    });
    expect([seen!.data, seen!.error, seen!.loading]).toEqual(['会员等级', '数据库忙', false]);
    expect(told).toEqual([new Error('数据库忙')]);
  });
  it('takes an answer put in place, over a load still running', async () => {
    const load = deferred<string[]>();
    let seen: CommandState<string[]> | null = null;
    const Probe = () => {
      seen = useCommand(() => load.promise);
      return null;
    };
    mount(<Probe />);
    act(() => seen!.set(['工资单']));
    expect([seen!.data, seen!.loading]).toEqual([['工资单'], false]);
    await act(async () => load.resolve(['旧的']));
    expect(seen!.data).toEqual(['工资单']);    act(() => seen!.set((shown) => [...(shown ?? []), '提成表']));
    expect(seen!.data).toEqual(['工资单', '提成表']);
  });
});

describe('useSave', () => {
  it('is busy while saving, ignores a second run meanwhile and shows the outcome', async () => {
    const save = deferred<void>();
    let runs = 0;
    let seen: SaveState<[]> | null = null;
    const Probe = () => {
      seen = useSave(
        () => {
          runs++;
          return save.promise;
        },
        { success: '保存成功', failure: '保存失败' },
      );
      return null;
    };
    mount(<Probe />);
    let first: Promise<boolean> = Promise.resolve(false);
    act(() => {
      first = seen!.run();
    });
    expect(seen!.busy).toBe(true);
    let second = true;
    await act(async () => {
      second = await seen!.run();
    });
    expect([second, runs]).toEqual([false, 1]);
    await act(async () => save.resolve());
    expect(await first).toBe(true);
    expect(seen!.busy).toBe(false);
    expect(document.body.textContent).toContain('保存成功');
  });

  it('shows the failure with the command text and answers false', async () => {
    let seen: SaveState<[string]> | null = null;
    const Probe = () => {
      seen = useSave((what: string) => Promise.reject(`写入${what}失败`), { failure: '保存失败' });
      return null;
    };
    mount(<Probe />);
    let ok = true;
    await act(async () => {
      ok = await seen!.run('设置');
    });
    expect(ok).toBe(false);
    expect(document.body.textContent).toContain('保存失败: 写入设置失败');
  });

  it('shows the command text alone when no failure text is given', async () => {
    let seen: SaveState<[]> | null = null;
    const Probe = () => {
      seen = useSave(() => Promise.reject('折扣率须在0到1之间'), {});
      return null;
    };
    mount(<Probe />);
    await act(async () => {
      await seen!.run();
    });
    expect(document.body.textContent).toContain('折扣率须在0到1之间');
    expect(document.body.textContent).not.toContain(':');
  });

  it('shows the failure text alone when told to leave out the cause', async () => {
    let seen: SaveState<[]> | null = null;
    const Probe = () => {
      seen = useSave(() => Promise.reject('网络连接已断开'), { failure: '提交失败，请稍后重试', errorText: false });
      return null;
    };
    mount(<Probe />);
    await act(async () => {
      await seen!.run();
    });
    expect(document.body.textContent).toContain('提交失败，请稍后重试');
    expect(document.body.textContent).not.toContain('网络连接已断开');
  });

  // Each case: the save's outcome, the options, and the one message it must show (or none).
  const outcomes: { name: string; outcome: () => Promise<number>; opts: SaveOptions<number, [string]>; ok: boolean; shown: string | null }[] = [
    { name: 'success text from the answer and the arguments', outcome: () => Promise.resolve(3), opts: { success: (n, who) => `已标记 ${n} 人${who}` }, ok: true, shown: '已标记 3 人缺勤' },
    { name: 'no message when the computed text is empty', outcome: () => Promise.resolve(0), opts: { success: (n) => (n > 0 ? '已保存' : null) }, ok: true, shown: null },
    { name: 'the whole failure from the formatter', outcome: () => Promise.reject(new Error('')), opts: { failure: '保存失败', failureText: (e, who) => `录入${who}失败：${(e as Error).message || '未知'}` }, ok: false, shown: '录入缺勤失败：未知' },
    { name: 'an answer carrying its refusal, shown alone', outcome: () => Promise.resolve(-1), opts: { success: '新员工已添加', failure: '保存失败', refused: (n) => (n < 0 ? '手机号已存在' : null) }, ok: false, shown: '手机号已存在' },
    { name: 'an answer without a refusal succeeds', outcome: () => Promise.resolve(1), opts: { success: '新员工已添加', refused: (n) => (n < 0 ? '手机号已存在' : null) }, ok: true, shown: '新员工已添加' },
  ];
  it.each(outcomes)('shows $name', async ({ outcome, opts, ok, shown }) => {
    let seen: SaveState<[string]> | null = null;
    const Probe = () => {
      seen = useSave((_who: string) => outcome(), opts);
      return null;
    };
    mount(<Probe />);
    let answer: boolean | null = null;
    await act(async () => {
      answer = await seen!.run('缺勤');
    });
    expect(answer).toBe(ok);
    const notices = [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);
    expect(notices).toEqual(shown === null ? [] : [shown]);
    expect(document.querySelectorAll(ok ? '.ant-message-success' : '.ant-message-error').length).toBe(shown === null ? 0 : 1);
  });

  it('shares one busy state across the saves of a group', async () => {
    const first = deferred<void>();
    const runs: string[] = [];
    let create: SaveState<[]> | null = null;
    let remove: SaveState<[]> | null = null;
    let alone: SaveState<[]> | null = null;
    const Probe = () => {
      const group = useSaveGroup();
      create = useSave(() => (runs.push('create'), first.promise), { success: '模板已新建', group });
      remove = useSave(() => (runs.push('remove'), Promise.resolve()), { success: '模板已删除', group });
      alone = useSave(() => (runs.push('alone'), Promise.resolve()), {});
      return null;
    };
    mount(<Probe />);
    act(() => void create!.run());
    expect([create!.busy, remove!.busy, alone!.busy]).toEqual([true, true, false]);
    let refused = true;
    await act(async () => {
      refused = await remove!.run();
      await alone!.run();
    });
    expect([refused, runs]).toEqual([false, ['create', 'alone']]);
    await act(async () => first.resolve());
    expect([create!.busy, remove!.busy]).toEqual([false, false]);
    await act(async () => void (await remove!.run()));
    expect(runs).toEqual(['create', 'alone', 'remove']);
    expect(document.body.textContent).toContain('模板已新建');
    expect(document.body.textContent).toContain('模板已删除');
  });

  it('tells onError of a failure with its arguments before the message, and keeps a failure up for the given seconds', async () => {
    const told: unknown[] = [];
    const shown: unknown[] = [];
    let seen: SaveState<[string]> | null = null;
    const Probe = () => {
      const { message } = KitApp.useApp();
      const error = message.error;
      // Records what the hook hands to the message API (and still shows it), wrapped once.
      if (!(error as { recorded?: boolean }).recorded)
        message.error = Object.assign((config: unknown) => (shown.push(config), error(config as never)), { recorded: true }) as typeof message.error;
      seen = useSave((_what: string) => Promise.reject(new Error('模型超时')), {
        failure: '模拟失败',
        failureSeconds: 8,
        onError: (e, what) => told.push([(e as Error).message, what, shown.length]),
      });
      return null;
    };
    mount(<Probe />);
    await act(async () => {
      await seen!.run('情景');
    });
    expect(told).toEqual([['模型超时', '情景', 0]]);
    expect(shown).toEqual([{ content: '模拟失败: 模型超时', duration: 8 }]);
    expect(document.body.textContent).toContain('模拟失败: 模型超时');
  });
});
