import { Tooltip } from 'antd';
import { CheckOutlined } from '@ant-design/icons';
import { useThemeStore } from './themeStore';
import { THEME_CATEGORY_LABELS, type ThemeCategory, type ThemeDefinition } from './themes';

const GROUP_ORDER: ThemeCategory[] = ['light', 'warm', 'cool', 'dark'];

/** The themes in tab order: groups light, warm, cool, dark; list order inside. */
export function themeGroups(themes: readonly ThemeDefinition[]): { category: ThemeCategory; label: string; themes: ThemeDefinition[] }[] {
  return GROUP_ORDER.map((category) => ({
    category,
    label: THEME_CATEGORY_LABELS[category],
    themes: themes.filter((t) => t.category === category),
  })).filter((g) => g.themes.length > 0);
}

function ThemeCard({ theme, selected, onPick }: { theme: ThemeDefinition; selected: boolean; onPick: () => void }) {
  const primary = theme.token.colorPrimary;
  return (
    <Tooltip title={theme.name}>
      <div
        className="theme-card"
        data-theme-id={theme.id}
        data-selected={selected ? 'true' : 'false'}
        onClick={onPick}
        style={{
          borderRadius: 12,
          overflow: 'hidden',
          cursor: 'pointer',
          transition: 'all 0.2s',
          border: `2px solid ${selected ? primary : 'transparent'}`,
          boxShadow: selected ? `0 4px 16px ${primary}30` : '0 1px 4px rgba(0,0,0,0.06)',
          transform: selected ? 'scale(1.02)' : 'none',
        }}
      >
        <div style={{ height: 48, display: 'grid', gridTemplateColumns: '1fr 1fr 1fr' }}>
          <div style={{ background: theme.preview.bg }} />
          <div style={{ background: theme.preview.card }} />
          <div style={{ background: theme.sidebar.bg }} />
        </div>
        <div style={{ background: theme.preview.card, padding: '8px 10px', display: 'flex', alignItems: 'center', gap: 6 }}>
          <span
            style={{
              width: 16,
              height: 16,
              borderRadius: '50%',
              background: theme.preview.primary,
              boxShadow: `0 1px 4px ${theme.preview.primary}40`,
              flexShrink: 0,
            }}
          />
          <span style={{ width: 12, height: 12, borderRadius: '50%', background: theme.preview.accent, flexShrink: 0 }} />
          <span style={{ fontSize: 11, fontWeight: 600, color: theme.preview.text, marginLeft: 2 }}>{theme.name}</span>
          {selected && <CheckOutlined style={{ marginLeft: 'auto', fontSize: 12, color: primary }} />}
        </div>
      </div>
    </Tooltip>
  );
}

/** The "主题外观" tab of the settings page: one preview card per theme. */
export function ThemeSettingsTab() {
  const currentThemeId = useThemeStore((s) => s.currentThemeId);
  const getAll = useThemeStore((s) => s.getAllThemes);
  const setTheme = useThemeStore((s) => s.setTheme);
  return (
    <div className="theme-settings-tab">
      {themeGroups(getAll()).map((group) => (
        <div key={group.category} className="theme-group" data-category={group.category} style={{ marginBottom: 24 }}>
          <div style={{ fontSize: 13, fontWeight: 600, color: '#6B7280', letterSpacing: 1, marginBottom: 12 }}>{group.label}</div>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fill, minmax(140px, 1fr))', gap: 12 }}>
            {group.themes.map((theme) => (
              <ThemeCard key={theme.id} theme={theme} selected={theme.id === currentThemeId} onPick={() => setTheme(theme.id)} />
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

// Name under which the settings page imports it.
export const ThemeTab = ThemeSettingsTab;
