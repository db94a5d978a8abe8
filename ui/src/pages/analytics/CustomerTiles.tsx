// The range's customer figures: new against returning, members, this month's new and visits.
import { Col, Row } from 'antd';
import type { CustomerFigures } from '@/features/analytics/figures';
import { useBeautyColors } from '@/shell/themeStore';

export function CustomerTiles({ f }: { f: CustomerFigures }) {
  const c = useBeautyColors();
  const tiles = [
    { label: '新老客户比例', value: `${f.newShare}:${100 - f.newShare}`, line: `新客 ${f.newShare}% / 老客 ${100 - f.newShare}%` },
    { label: '会员占比', value: `${f.memberShare}%`, line: `${f.members} 位会员 / ${f.total} 位客户` },
    { label: '本月新客', value: `${f.newThisMonth}人`, line: `占总量 ${f.newShare}%` },
    { label: '平均到店频次', value: `${f.avgVisits}次`, line: `基于 ${f.total} 位客户统计` },
  ];
  return (
    <Row gutter={[12, 12]}>
      {tiles.map((t) => (
        <Col span={12} key={t.label}>
          <div className="customer-tile" style={{ padding: 14, borderRadius: 12, background: c.softPink }}>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{t.label}</div>
            <div className="customer-tile-value" style={{ fontSize: 22, fontWeight: 700, color: c.roseGold }}>{t.value}</div>
            <div style={{ fontSize: 12, color: c.secondaryText }}>{t.line}</div>
          </div>
        </Col>
      ))}
    </Row>
  );
}
