// The four panels of the marketing workshop as rows of one table: chips, texts, colours and
// the arguments each panel sends to ai_generate_marketing_content.
import type { PlatformCode } from '@/lib/platformSpecs';
import type { MarketingContentArgs } from '@/shell/commands/ai';

/** A chip: what it sends and what it shows. */
interface Chip {
  key: string;
  label: string;
}

/** One platform panel: everything that differs between the four. */
export interface PanelRow {
  code: PlatformCode;
  ownScenarios: string[];
  /** How many industry scenarios the chips show. */
  industryCut: number;
  placeholder: (mode: string) => string;
  hint: (mode: string) => string;
  button: string;
  loadingText: string;
  emptyText: string;
  chipOn: string;
  chipOff: (dark: boolean) => string;
  chipText: string;
  border?: string;
  /** The official account picks an article type; the others a scenario. */
  articleTypes?: Chip[];
  modes?: Chip[];
}

export const PANELS: Record<PlatformCode, PanelRow> = {
  moments: {
    code: 'moments',
    ownScenarios: ['项目种草', '客户好评', '效果对比', '人设日常', '生活分享', '护肤干货', '限时特惠', '门店日常'],
    industryCut: 8,
    placeholder: () => '想发什么内容？简单描述一下，比如「水光针项目做推广」「客户做完皮秒的真实反馈」...',
    hint: () => '不知写什么？直接点场景标签再按生成，AI帮你搞定一切',
    button: '✨ 生成朋友圈文案',
    loadingText: '正在创作朋友圈文案...',
    emptyText: '选个场景或输入想法，一键生成文案',
    chipOn: 'linear-gradient(135deg, #B76E79, #D4A574)',
    chipOff: (dark) => (dark ? 'rgba(183,110,121,0.12)' : 'rgba(183,110,121,0.08)'),
    chipText: '#B76E79',
  },
  xiaohongshu: {
    code: 'xiaohongshu',
    ownScenarios: ['亲测分享', '客户好评', '前后对比', '变美日记', '护肤干货', '人设日常', '探店打卡', '生活分享'],
    industryCut: 8,
    placeholder: () => '想种草什么？描述一下，比如「热玛吉真实体验记录」「店里新到的补水仪器亲测」...',
    hint: () => 'AI自动生成吸睛标题、话题标签、首图建议，你只管描述',
    button: '📕 生成小红书笔记',
    loadingText: '正在创作小红书笔记...',
    emptyText: '选个场景或输入想法，一键生成笔记',
    chipOn: '#FF2442',
    chipOff: () => 'rgba(255,36,66,0.08)',
    chipText: '#FF2442',
    border: '3px solid #FF2442',
  },
  douyin: {
    code: 'douyin',
    ownScenarios: ['变美逆袭', '客户好评', '前后对比', '过程揭秘', '人设日常', '生活分享', '护肤科普', '探店体验'],
    industryCut: 8,
    placeholder: (mode) =>
      mode === 'caption'
        ? '想发什么视频文案？比如「挑战28天祛斑打卡」「探店XX美容院真实体验」...'
        : '视频拍什么？比如「做完热玛吉的真实反应」「背部祛痘全过程揭秘」...',
    hint: (mode) => (mode === 'caption' ? 'AI自动生成吸引人的短视频配文和话题标签' : 'AI自动生成开头Hook+主体+结尾CTA脚本，含BGM和拍摄建议'),
    button: '🎵 生成抖音内容',
    loadingText: '正在创作抖音内容...',
    emptyText: '选个场景或输入想法，一键生成',
    chipOn: '#FE2C55',
    chipOff: () => 'rgba(254,44,85,0.08)',
    chipText: '#FE2C55',
    border: '3px solid #FE2C55',
    modes: [
      { key: 'script', label: '🎬 短视频脚本' },
      { key: 'caption', label: '📝 视频文案' },
    ],
  },
  wechat_article: {
    code: 'wechat_article',
    ownScenarios: ['客户好评', '人设日常', '护肤干货', '门店日常', '限时特惠', '生活分享'],
    industryCut: 6,
    placeholder: () => '想写什么主题？比如「春夏换季护肤指南，推荐店里的补水项目」...',
    hint: () => 'AI自动生成大纲、分章节内容、CTA引导，开箱即用',
    button: '📰 生成公众号文章',
    loadingText: '正在创作公众号文章...',
    emptyText: '选个类型或输入主题，一键生成文章',
    chipOn: '#07C160',
    chipOff: () => 'rgba(7,193,96,0.08)',
    chipText: '#07C160',
    border: '3px solid #07C160',
    articleTypes: [
      { key: 'knowledge', label: '📚 知识科普' },
      { key: 'project', label: '💎 项目介绍' },
      { key: 'case', label: '🌟 真实案例' },
      { key: 'story', label: '📖 品牌故事' },
      { key: 'promotion', label: '🎉 优惠活动' },
    ],
  },
};

export interface PanelInput {
  choice: string; // the scenario, or the article type of the official account
  topic: string;
  mode: string;
}

/** The arguments a panel sends: only the keys that carry a value. */
export function panelArgs(row: PanelRow, input: PanelInput): MarketingContentArgs & { content_type: string } {
  const args: MarketingContentArgs & { content_type: string } = { content_type: row.code };
  if (input.choice !== '') args[row.articleTypes ? 'article_type' : 'occasion'] = input.choice;
  const topic = input.topic.trim();
  if (topic !== '') args.custom_prompt = topic;
  if (row.modes) args.script_mode = input.mode;
  return args;
}

export const canGenerate = (input: PanelInput) => input.choice !== '' || input.topic.trim() !== '';

/** The chips of a panel: the AI's suggestions, else the industry's, else its own. */
export function panelScenarios(row: PanelRow, suggested: string[] | undefined, industry: string[]): string[] {
  if (suggested) return suggested;
  if (industry.length > 0) return industry.slice(0, row.industryCut);
  return row.ownScenarios;
}
