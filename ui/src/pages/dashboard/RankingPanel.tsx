// The week's three best technicians and the team's weekly total (every technician's takings).
// The panel keeps room for three rows, so the week chart below stays where it is as they load.
import { FireOutlined, HeartOutlined, StarOutlined, TrophyOutlined } from '@ant-design/icons';
import { moneyText } from '@/lib/format';
import type { TechnicianPerformance } from '@/shell/commands/analytics';
import { useBeautyColors } from '@/shell/themeStore';
import { readableOn } from '@/shell/themes';
import { useNav } from '@/shell/useNav';
import { rankEntries } from './figures';
import { PanelTitle } from './PanelTitle';

const RANK_ICONS = [<TrophyOutlined key="t" />, <FireOutlined key="f" />, <StarOutlined key="s" />];
// The title, three rows of 58 px and the team line.
export const RANKING_PANEL_HEIGHT = 320;

/** `weekTotal` null: withheld, the team line is left out. */
export function RankingPanel({ technicians, weekTotal }: { technicians: TechnicianPerformance[]; weekTotal: number | null }) {
  const c = useBeautyColors();
  const nav = useNav();
  return (
    <div className="glass-card ranking-panel" style={{ padding: 20, height: '100%', minHeight: RANKING_PANEL_HEIGHT }}>
      <PanelTitle title="业绩排行" link="查看全部" onLink={() => nav('/analytics')} />
      {rankEntries(technicians).map((r, i) => {
        // The rank's colour as text and as the ground of the white initial.
        const shade = readableOn(r.color, c.surface);
        return (
          <div className="ranking-row" key={i} style={{ display: 'flex', alignItems: 'center', gap: 12, marginBottom: 16 }}>
            <span style={{ color: r.color, fontSize: 18 }}>{RANK_ICONS[i]}</span>
            <span style={{ width: 42, height: 42, borderRadius: '50%', background: readableOn(r.color, '#FFFFFF'), color: '#fff', display: 'flex', alignItems: 'center', justifyContent: 'center', fontWeight: 600, flex: 'none' }}>
              {r.name.charAt(0)}
            </span>
            <div style={{ flex: 1 }}>
              <div style={{ display: 'flex', justifyContent: 'space-between' }}>
                <span className="ranking-name" style={{ color: c.darkText, fontWeight: 500 }}>{r.name}</span>
                <span className="ranking-revenue" style={{ color: shade, fontWeight: 600 }}>{moneyText(r.revenue)}</span>
              </div>
              <div style={{ fontSize: 12, color: c.secondaryText }}>美容师</div>
              <div style={{ height: 6, borderRadius: 3, background: c.softPink, marginTop: 4 }}>
                <div className="ranking-bar" style={{ width: `${r.share}%`, height: 6, borderRadius: 3, background: r.color }} />
              </div>
            </div>
          </div>
        );
      })}
      {weekTotal !== null && (
        <div className="team-total" style={{ padding: '10px 14px', borderRadius: 10, background: `linear-gradient(90deg, ${c.softPink}40, ${c.ivory})`, color: c.secondaryText }}>
          <HeartOutlined style={{ color: c.roseGold, marginRight: 6 }} />
          本周团队总营收 <b style={{ color: c.roseGold }}>{moneyText(weekTotal)}</b>，继续保持!
        </div>
      )}
    </div>
  );
}
