// The two texts of a customer the insights page shows and edits by hand: memory bank and tags.
import { Button, Input } from 'antd';
import { BulbOutlined, EditOutlined, TagsOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { parseMemoryBank, storedTagGroups } from '@/features/ai/memory';
import { cardStyle, preWrap } from '@/features/ai/styles';
import type { CustomerRecord } from '@/features/customer/records';
import { Chips } from './chips';
import type { Insights } from './useInsights';

/** The memory bank and the tags of the chosen customer, each with its 编辑 / 保存 button. */
export function CustomerTexts({ ins, selected }: { ins: Insights; selected: CustomerRecord }) {
  const colors = useBeautyColors();
  const { editor, editorText, setEditorText, saving, saveEditor, openEditor } = ins;
  const editButton = (which: 'memory' | 'tags') => (
    <Button className={`ai-edit-${which}`} size="small" icon={<EditOutlined />} disabled={saving} onClick={() => (editor === which ? saveEditor() : openEditor(which))}>
      {editor === which ? (saving ? '保存中...' : '保存') : '编辑'}
    </Button>
  );

  const entries = parseMemoryBank(selected.memory_bank);
  const stored = storedTagGroups(selected.ai_tags);
  const panel = { ...cardStyle(colors), marginBottom: 12 };
  return (
    <>
      <div className="ai-memory-card" style={panel}>
        <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
          <span style={{ fontWeight: 700 }}>
            <BulbOutlined /> 客户记忆 <span className="ai-memory-count">{`(${entries.length} 条)`}</span>
          </span>
          {editButton('memory')}
        </div>
        {editor === 'memory' ? (
          <Input.TextArea className="ai-memory-input" value={editorText} autoSize={{ minRows: 6, maxRows: 20 }} placeholder="客户记忆库内容，可自由编辑..." onChange={(e) => setEditorText(e.target.value)} />
        ) : entries.length === 0 ? (
          <div className="ai-memory-none" style={{ color: colors.secondaryText }}>暂无记忆。点击上方「录入」添加服务记录，AI 会自动提取关键信息。</div>
        ) : (
          <div style={{ maxHeight: 240, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 6 }}>
            {entries.map((e, i) => (
              <div key={i} className="ai-memory-entry" style={{ padding: 8, borderRadius: 8, background: colors.isDark ? 'rgba(255,255,255,0.04)' : '#FAFAFA', ...preWrap }}>
                {e.body}
              </div>
            ))}
          </div>
        )}
      </div>
      <div className="ai-tags-card" style={panel}>
        <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
          <span style={{ fontWeight: 700 }}>
            <TagsOutlined /> 客户标签
          </span>
          {editButton('tags')}
        </div>
        {editor === 'tags' ? (
          <Input.TextArea className="ai-tags-input" value={editorText} autoSize={{ minRows: 3, maxRows: 12 }} placeholder="标签内容，每行一个标签或 JSON 格式..." onChange={(e) => setEditorText(e.target.value)} />
        ) : stored ? (
          <Chips tags={stored} />
        ) : selected.ai_tags ? (
          <div className="ai-tags-text" style={preWrap}>
            {selected.ai_tags}
          </div>
        ) : (
          <div style={{ color: colors.secondaryText }}>暂无标签。点击「分析」由 AI 生成，或点击「编辑」手动添加。</div>
        )}
      </div>
    </>
  );
}
