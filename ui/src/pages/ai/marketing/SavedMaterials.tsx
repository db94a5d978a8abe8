// The favourites of a platform, kept on this device.
import type { CSSProperties } from 'react';
import { Badge, Button, Collapse, Tooltip } from 'antd';
import { CopyOutlined, DeleteOutlined, StarFilled, StarOutlined } from '@ant-design/icons';
import dayjs from 'dayjs';
import { PLATFORM_SPECS, type PlatformCode } from '@/lib/platformSpecs';
import { useBeautyColors } from '@/shell/themeStore';
import { useCopy } from '@/features/ai/clipboard';
import { cardStyle, preWrap } from '@/features/ai/styles';
import { useMarketingStore } from './store';

export function SavedMaterials({ platform }: { platform: PlatformCode }) {
  const colors = useBeautyColors();
  const copyShort = useCopy('已复制');
  const all = useMarketingStore((s) => s.materials);
  const remove = useMarketingStore((s) => s.removeMaterial);
  const toggle = useMarketingStore((s) => s.toggleFavorite);
  const list = all.filter((m) => m.platform === platform);
  if (list.length === 0) return null;
  const small: CSSProperties = { width: 24, height: 24, minWidth: 24, padding: 0 };
  const body = (
    <div style={{ maxHeight: 300, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 8 }}>
      {list.map((m) => (
        <div key={m.id} className="ai-material" style={{ ...cardStyle(colors), padding: '10px 12px' }}>
          {m.title && <div style={{ fontSize: 17, fontWeight: 600, ...preWrap }}>{m.title}</div>}
          <div className="ai-material-content" style={{ fontSize: 16, maxHeight: 60, overflowY: 'auto', ...preWrap }}>
            {m.content}
          </div>
          <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', marginTop: 4 }}>
            <span style={{ fontSize: 14, color: colors.secondaryText }}>
              {dayjs(m.timestamp).format('YYYY-MM-DD')} · 使用 {m.usageCount} 次
            </span>
            <span style={{ display: 'flex', gap: 6 }}>
              <Tooltip title="复制">
                <Button
                  className="ai-material-copy"
                  size="small"
                  style={small}
                  icon={<CopyOutlined />}
                  onClick={() => copyShort(m.content)}
                />
              </Tooltip>
              <Tooltip title={m.isFavorite ? '取消收藏' : '收藏'}>
                <Button
                  className="ai-material-favorite"
                  size="small"
                  style={small}
                  icon={m.isFavorite ? <StarFilled style={{ color: '#FAAD14' }} /> : <StarOutlined />}
                  onClick={() => toggle(m.id)}
                />
              </Tooltip>
              <Tooltip title="删除">
                <Button className="ai-material-delete" size="small" danger style={small} icon={<DeleteOutlined />} onClick={() => remove(m.id)} />
              </Tooltip>
            </span>
          </div>
        </div>
      ))}
    </div>
  );
  return (
    <Collapse
      className="ai-saved-materials"
      ghost
      items={[
        {
          key: 'saved',
          label: (
            <span>
              已保存内容 <Badge count={list.length} color={PLATFORM_SPECS[platform].accentColor} />
            </span>
          ),
          children: body,
        },
      ]}
    />
  );
}
