import { describe, expect, it } from 'vitest';
import { PANELS, canGenerate, panelArgs, panelScenarios } from './panels';
import { industryScenarios } from './store';

describe('panel rows', () => {
  it.each([
    ['moments', { choice: '项目种草', topic: '  水光针 ', mode: 'script' }, { content_type: 'moments', occasion: '项目种草', custom_prompt: '水光针' }],
    ['xiaohongshu', { choice: '', topic: '热玛吉', mode: 'script' }, { content_type: 'xiaohongshu', custom_prompt: '热玛吉' }],
    ['douyin', { choice: '变美逆袭', topic: '   ', mode: 'caption' }, { content_type: 'douyin', occasion: '变美逆袭', script_mode: 'caption' }],
    ['wechat_article', { choice: 'knowledge', topic: '', mode: 'script' }, { content_type: 'wechat_article', article_type: 'knowledge' }],
  ] as const)('%s sends only the keys with a value', (code, input, args) => {
    expect(panelArgs(PANELS[code], input)).toEqual(args);
  });

  it('needs a topic or a choice', () => {
    expect(canGenerate({ choice: '', topic: '   ', mode: 'script' })).toBe(false);
    expect(canGenerate({ choice: 'x', topic: '', mode: 'script' })).toBe(true);
  });

  it('shows the suggested, else the industry, else its own scenarios', () => {
    const industry = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];
    expect(panelScenarios(PANELS.moments, ['甲'], industry)).toEqual(['甲']);
    expect(panelScenarios(PANELS.moments, undefined, industry)).toHaveLength(8);
    expect(panelScenarios(PANELS.wechat_article, undefined, industry)).toHaveLength(6);
    expect(panelScenarios(PANELS.douyin, undefined, [])).toEqual(PANELS.douyin.ownScenarios);
  });

  it('reads the industry scenarios, with the default list for a missing or unreadable value', () => {
    expect(industryScenarios('["a","b"]')).toEqual(['a', 'b']);
    expect(industryScenarios('[]')).toEqual([]);
    expect(industryScenarios(undefined)).toHaveLength(8);
    expect(industryScenarios('{"a":1}')[0]).toBe('项目种草');
    expect(industryScenarios('not json')[0]).toBe('项目种草');
  });
});
