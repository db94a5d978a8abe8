import { describe, expect, it } from 'vitest';
import { feedbackRequest } from './feedback';
import { applyProgress, offeredUpdate, releaseNoteLines } from './systemInfo';

const offer = { update_available: true, latest_version: '3.1.0', download_url: 'https://x/y.exe', release_notes: '', file_hash: 'h', force_update: false };

describe('releaseNoteLines', () => {
  it('drops blank lines and marks the plain ones', () => {
    expect(releaseNoteLines('修复问题\n\n- 新功能\n   \n* 星号\n·点')).toEqual(['· 修复问题', '- 新功能', '* 星号', '·点']);
    expect(releaseNoteLines('a\r\nb')).toEqual(['· a', '· b']);
    expect(releaseNoteLines('')).toEqual([]);
  });
});

describe('offeredUpdate', () => {
  it('offers an available update unless it was skipped and is not forced', () => {
    expect(offeredUpdate(offer, null)).toBe(offer);
    expect(offeredUpdate(offer, '3.0.9')).toBe(offer);
    expect(offeredUpdate(offer, '3.1.0')).toBeNull();
    const forced = { ...offer, force_update: true };
    expect(offeredUpdate(forced, '3.1.0')).toBe(forced);
  });

  it('is up to date for nothing or an answer that is not available', () => {
    expect(offeredUpdate(null, null)).toBeNull();
    expect(offeredUpdate({ ...offer, update_available: false }, null)).toBeNull();
    expect(offeredUpdate('x', null)).toBeNull();
  });
});

describe('applyProgress', () => {
  it('holds the percent to 100 and keeps the text when the event has none', () => {
    const start = { percent: 0, text: '正在准备更新...' };
    expect(applyProgress(start, { percent: 35, message: '正在准备更新程序' })).toEqual({ percent: 35, text: '正在准备更新程序' });
    expect(applyProgress(start, { percent: 150, message: '' })).toEqual({ percent: 100, text: '正在准备更新...' });
    expect(applyProgress(start, null)).toEqual(start);
  });
});

describe('feedbackRequest', () => {
  it('warns for empty and long content, in that order', () => {
    expect(feedbackRequest('bug', '   ', '')).toEqual({ warning: '请输入反馈内容' });
    expect(feedbackRequest('bug', '字'.repeat(501), '')).toEqual({ warning: '反馈内容不能超过500字' });
    // 500 characters plus spaces as typed are too long.
    expect(feedbackRequest('bug', ` ${'字'.repeat(500)}`, '')).toEqual({ warning: '反馈内容不能超过500字' });
  });

  it('sends trimmed texts and leaves an empty contact out', () => {
    expect(feedbackRequest('feature', ' 好 ', '  ')).toEqual({ args: { feedbackType: 'feature', feedbackContent: '好' } });
    expect(feedbackRequest('other', 'x', ' 138 ')).toEqual({ args: { feedbackType: 'other', feedbackContent: 'x', feedbackContact: '138' } });
  });
});
