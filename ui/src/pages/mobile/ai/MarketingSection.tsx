// The phone's marketing text generator: a platform, one style (from the platform's own styles or
// the general ones), a length and an optional request; the text comes back editable.
import { useState } from 'react';
import { Input } from 'antd';
import { BulbOutlined, CopyOutlined, RedoOutlined } from '@ant-design/icons';
import { PLATFORM_SPECS, type PlatformCode } from '@/lib/platformSpecs';
import { callCommand } from '@/shell/bridge';
import type { MarketingContentArgs } from '@/shell/commands/ai';
import { ActionButton, ChipGroup, GrownTextArea, PhoneCard, labelStyle, usePhoneRun, usePhoneToasts } from './parts';
import { marketingText } from './mobileAi';

const PLATFORMS: { label: string; value: PlatformCode }[] = [
  { label: '朋友圈', value: 'moments' },
  { label: '小红书', value: 'xiaohongshu' },
  { label: '抖音', value: 'douyin' },
  { label: '公众号', value: 'wechat_article' },
];
const STYLES = ['专业高端', '亲切温暖', '活泼俏皮', '简约大方'].map((s) => ({ label: s, value: s }));
const LENGTHS = [
  { label: '短', value: 'short' },
  { label: '中', value: 'medium' },
  { label: '长', value: 'long' },
];

export default function MarketingSection() {
  const { copy } = usePhoneToasts();
  const { running: busy, run } = usePhoneRun();
  const [platform, setPlatform] = useState<PlatformCode>('moments');
  const [style, setStyle] = useState<string | null>(null);
  const [length, setLength] = useState('medium');
  const [prompt, setPrompt] = useState('');
  const [text, setText] = useState<string | null>(null);

  const generate = () =>
    run('生成失败', async () => {
      setText(null);
      const args: MarketingContentArgs = { contentType: platform };
      if (style) args.style = style;
      args.length = length;
      if (prompt !== '') args.customPrompt = prompt;
      args.platforms = [platform];
      setText(marketingText(await callCommand('ai_generate_marketing_content', args)));
    });

  const ownStyles = PLATFORM_SPECS[platform]?.platformStyles ?? STYLES.map((s) => s.value);
  return (
    <div className="phone-marketing">
      <div style={labelStyle}>发布平台</div>
      <ChipGroup className="phone-platform" options={PLATFORMS} value={platform} onChange={setPlatform} />
      <div style={labelStyle}>创作内容</div>
      <ChipGroup className="phone-own-style" options={ownStyles.map((s) => ({ label: s, value: s }))} value={style} onChange={setStyle} />
      <div style={labelStyle}>内容风格</div>
      <ChipGroup className="phone-style" options={STYLES} value={style} onChange={setStyle} />
      <div style={labelStyle}>内容长度</div>
      <ChipGroup className="phone-length" options={LENGTHS} value={length} onChange={setLength} />
      <Input.TextArea className="phone-marketing-prompt" value={prompt} onChange={(e) => setPrompt(e.target.value)} placeholder="自定义要求（可选）..." autoSize={{ minRows: 2, maxRows: 4 }} style={{ borderRadius: 10, marginBottom: 10 }} />
      <ActionButton className="phone-marketing-run" block icon={<BulbOutlined />} label=" 生成营销内容" busy={busy} onClick={() => void generate()} />
      {text !== null && (
        <div style={{ marginTop: 12 }}>
          <PhoneCard
            className="phone-marketing-result"
            title="生成结果"
            extra={
              <div style={{ display: 'flex', gap: 6 }}>
                <ActionButton small className="phone-marketing-again" icon={<RedoOutlined />} label=" 重新生成" busy={busy} onClick={() => void generate()} />
                <ActionButton small className="phone-marketing-copy" icon={<CopyOutlined />} label=" 复制" onClick={() => void copy(text)} />
              </div>
            }
          >
            <GrownTextArea className="phone-marketing-text" value={text} onChange={setText} />
          </PhoneCard>
        </div>
      )}
    </div>
  );
}
