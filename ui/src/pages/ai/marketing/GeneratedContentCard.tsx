// One generated text of a platform: the text with its counters, tags and image prompt, copy,
// favourite and feedback.
import { useEffect, useState, type CSSProperties } from 'react';
import { Button, Input, App as KitApp, Tooltip } from 'antd';
import { CheckOutlined, CopyOutlined, EditOutlined, SaveOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { cardStyle, preWrap } from '@/features/ai/styles';
import type { GeneratedContent } from '@/features/ai/cards';
import { useMarketingStore } from './store';

export function GeneratedContentCard({ item, accent, category }: { item: GeneratedContent; accent: string; category: string }) {
  const colors = useBeautyColors();
  const { message } = KitApp.useApp();
  const copyToast = useCopy();
  const update = useMarketingStore((s) => s.updateGeneratedContent);
  const addMaterial = useMarketingStore((s) => s.addMaterial);
  const [copied, setCopied] = useState(false);
  const [editing, setEditing] = useState<'title' | 'content' | null>(null);
  const [draft, setDraft] = useState('');
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 2000);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = async () => {
    const text = item.title ? `${item.title}\n\n${item.content}` : item.content;
    if (await copyToast(text)) setCopied(true);
  };
  const save = () => {
    addMaterial({ platform: item.platform, category: category || '通用', content: item.content, title: item.title });
    message.success('已保存到素材库');
  };
  const start = (field: 'title' | 'content') => {
    setDraft(field === 'title' ? item.title : item.content);
    setEditing(field);
  };
  const apply = () => {
    if (editing) update(item.id, editing, draft);
    setEditing(null);
  };
  const iconButton: CSSProperties = { width: 32, height: 32, borderRadius: 8 };
  return (
    <div className="ai-generated-card" style={{ ...cardStyle(colors), borderLeft: `3px solid ${accent}`, marginBottom: 12 }}>
      <div style={{ display: 'flex', justifyContent: 'flex-end', gap: 8 }}>
        <Tooltip title={copied ? '已复制' : '复制'}>
          <Button className="ai-card-copy" style={iconButton} icon={copied ? <CheckOutlined style={{ color: '#52C41A' }} /> : <CopyOutlined />} onClick={copy} />
        </Tooltip>
        <Tooltip title="保存到素材库">
          <Button className="ai-card-save" style={iconButton} icon={<SaveOutlined />} onClick={save} />
        </Tooltip>
      </div>
      {item.title !== '' &&
        (editing === 'title' ? (
          <div style={{ display: 'flex', gap: 6, margin: '6px 0' }}>
            <Input className="ai-title-input" value={draft} onChange={(e) => setDraft(e.target.value)} onPressEnter={apply} />
            <Button onClick={apply}>✓</Button>
            <Button onClick={() => setEditing(null)}>✕</Button>
          </div>
        ) : (
          <div className="ai-card-title" style={{ fontSize: 19, fontWeight: 700, cursor: 'pointer', ...preWrap }} onClick={() => editing === null && start('title')}>
            {item.title} <EditOutlined style={{ fontSize: 13, opacity: 0.5 }} />
          </div>
        ))}
      {editing === 'content' ? (
        <div style={{ marginTop: 6 }}>
          <Input.TextArea className="ai-content-input" value={draft} autoSize={{ minRows: 6 }} onChange={(e) => setDraft(e.target.value)} />
          <div style={{ textAlign: 'right', marginTop: 6, display: 'flex', gap: 6, justifyContent: 'flex-end' }}>
            <Button className="ai-edit-cancel" onClick={() => setEditing(null)}>
              取消
            </Button>
            <Button className="ai-edit-apply" type="primary" onClick={apply}>
              确认
            </Button>
          </div>
        </div>
      ) : (
        <div
          className="ai-card-content"
          style={{ fontSize: 17, lineHeight: 1.8, cursor: 'pointer', position: 'relative', ...preWrap, wordBreak: 'break-all' }}
          onClick={() => editing === null && start('content')}
        >
          <EditOutlined style={{ position: 'absolute', top: 0, right: 0, fontSize: 13, opacity: 0.5 }} />
          {item.content}
        </div>
      )}
      {item.hashtags.length > 0 && (
        <div className="ai-card-hashtags" style={{ color: accent, fontSize: 16, marginTop: 8 }}>
          {item.hashtags.join(' ')}
        </div>
      )}
      {item.cta !== '' && (
        <div className="ai-card-cta" style={{ background: `${accent}1A`, borderRadius: 8, padding: '4px 8px', marginTop: 8, ...preWrap }}>
          CTA: {item.cta}
        </div>
      )}
      <div className="ai-card-count" style={{ textAlign: 'right', fontSize: 15, color: colors.secondaryText }}>
        {item.charCount} 字
      </div>
    </div>
  );
}
