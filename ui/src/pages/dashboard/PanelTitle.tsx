// A dashboard panel's title: the accent bar, the title and an optional link to the page behind it.
import { RightOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';

export function PanelTitle({ title, link, onLink }: { title: string; link?: string; onLink?: () => void }) {
  const c = useBeautyColors();
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 16 }}>
      <span style={{ width: 4, height: 20, borderRadius: 2, background: c.gradientPrimary }} />
      <span style={{ fontSize: 16, fontWeight: 600, color: c.darkText }}>{title}</span>
      {link && (
        <a className="panel-link" onClick={onLink} style={{ marginLeft: 'auto', color: c.roseGold, cursor: 'pointer' }}>
          {link} <RightOutlined />
        </a>
      )}
    </div>
  );
}
