import { beforeEach, describe, expect, it } from 'vitest';
import { noteCommandFailure, storeRefusal, useStoreRefusalStore } from './storeRefusal';

describe('storeRefusal', () => {
  beforeEach(() => useStoreRefusalStore.setState({ refusal: null }));

  it('knows the six refusals and nothing else', () => {
    const cases: [string, boolean][] = [
      ['数据库文件已损坏，请从备份恢复：/h/.harlun-pos/harlunai.db', true],
      ['数据库文件不是有效的门店数据：/h/.harlun-pos/harlunai.db', true],
      ['数据库版本 99 高于本程序支持的版本 2，请升级程序', true],
      ['未找到数据库文件，但发现 2 个备份：请从备份恢复，或确认新建空白门店', true],
      ['数据文件夹无法写入（只读或无权限）：/h/.harlun-pos', true],
      ['数据库文件无法写入（只读或无权限）：/h/.harlun-pos/harlunai.db', true],
      ['数据库版本 不对', false],
      ['数据库文件损坏：database disk image is malformed', false],
      ['客户不存在', false],
    ];
    for (const [text, refused] of cases) expect(storeRefusal(text), text).toBe(refused ? text : null);
  });

  it('keeps a refusal for every page and tells damage met by a statement apart', () => {
    expect(noteCommandFailure('查询失败: 数据库文件损坏：database disk image is malformed')).toBe('damage');
    expect(useStoreRefusalStore.getState().refusal).toBeNull();
    expect(noteCommandFailure('客户不存在')).toBeNull();
    const text = '数据库文件已损坏，请从备份恢复：/h/.harlun-pos/harlunai.db';
    expect(noteCommandFailure(text)).toBe('refused');
    expect(useStoreRefusalStore.getState().refusal).toBe(text);
  });
});
