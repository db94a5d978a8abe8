import { Card } from 'antd';
import { CalendarOutlined, CrownOutlined, GiftOutlined, ManOutlined, PhoneOutlined, ShoppingOutlined, StarOutlined, WalletOutlined, WomanOutlined } from '@ant-design/icons';
import { moneyText } from '@/lib/format';
import { levelBgOf, levelColorOf } from '@/lib/memberLevels';
import { displayPhone } from '@/lib/phone';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { thousandsText, yuanText, type toDetailView } from '@/features/customer/customerView';

type DetailView = ReturnType<typeof toDetailView>;

/** The customer's card: name, level, gender, phone (masked without customer.view_sensitive), birthday, tags and AI score. */
export function CustomerProfile({ view }: { view: DetailView }) {
  const colors = useBeautyColors();
  const canSeePhone = useAppStore((s) => s.hasPerm)('customer.view_sensitive');
  return (
    <Card className="customer-profile" variant="borderless" style={{ borderRadius: 16, boxShadow: colors.shadowCard, marginBottom: 16 }}>
      <div style={{ display: 'flex', gap: 20, alignItems: 'center' }}>
        <div style={{ width: 72, height: 72, borderRadius: 16, background: 'linear-gradient(135deg, #B76E79, #D4A0A7)', color: '#fff', fontSize: 28, fontWeight: 700, display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
          {view.name.charAt(0)}
        </div>
        <div style={{ flex: 1 }}>
          <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
            <span className="profile-name" style={{ fontSize: 24, fontWeight: 700, color: colors.darkText }}>
              {view.name}
            </span>
            <span className="level-badge" style={{ fontSize: 12, padding: '2px 8px', borderRadius: 8, color: levelColorOf(view.levelLabel), background: levelBgOf(view.levelLabel) }}>
              {view.levelLabel}
            </span>
            {view.genderLabel === '女' ? <WomanOutlined className="gender-female" style={{ color: '#EB2F96' }} /> : <ManOutlined className="gender-male" style={{ color: '#1890FF' }} />}
          </div>
          <div style={{ display: 'flex', gap: 20, marginTop: 8, color: colors.secondaryText }}>
            <span>
              <PhoneOutlined /> <span className="profile-phone">{displayPhone(view.phone, canSeePhone)}</span>
            </span>
            <span>
              <CalendarOutlined /> <span className="profile-birthday">{view.birthday}</span>
            </span>
            <span>
              <GiftOutlined /> 入会 {view.memberSince}
            </span>
          </div>
          <div style={{ display: 'flex', gap: 6, marginTop: 8 }}>
            {view.tags.map((t) => (
              <span
                key={t}
                className="profile-tag"
                style={
                  t === 'VIP'
                    ? { color: '#fff', background: 'linear-gradient(135deg, #B76E79, #D4A574)', padding: '0 10px', borderRadius: 10, fontSize: 12 }
                    : { color: colors.roseGold, background: colors.softPink, padding: '0 10px', borderRadius: 10, fontSize: 12 }
                }
              >
                {t}
              </span>
            ))}
          </div>
        </div>
      </div>
    </Card>
  );
}

/** The customer's five figures: spending, visits, average order, stored balance and points. */
export function CustomerFigures({ view }: { view: DetailView }) {
  const colors = useBeautyColors();
  const figures = [
    { key: 'spending', icon: <ShoppingOutlined />, value: moneyText(view.totalSpending), label: '累计消费', tint: colors.roseGold },
    { key: 'visits', icon: <CalendarOutlined />, value: String(view.visitCount), label: '消费次数', tint: '#1890FF' },
    { key: 'average', icon: <StarOutlined />, value: `¥${view.averageOrder}`, label: '平均客单价', tint: '#FA8C16' },
    { key: 'balance', icon: <WalletOutlined />, value: yuanText(view.balance), label: '剩余储值', tint: '#52C41A' },
    { key: 'points', icon: <CrownOutlined />, value: thousandsText(view.points), label: '积分余额', tint: '#722ED1' },
  ];
  return (
    <div className="customer-figures" style={{ display: 'grid', gridTemplateColumns: 'repeat(5, 1fr)', gap: 12, marginBottom: 16 }}>
      {figures.map((f) => (
        <Card key={f.key} className={`figure-${f.key}`} variant="borderless" size="small" style={{ borderRadius: 12, boxShadow: colors.shadowCard }}>
          <div style={{ display: 'flex', gap: 10, alignItems: 'center' }}>
            <span style={{ width: 36, height: 36, borderRadius: 8, background: `${f.tint}1A`, color: f.tint, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 18 }}>{f.icon}</span>
            <div>
              <div className="figure-value" style={{ fontSize: 18, fontWeight: 700, color: colors.darkText }}>
                {f.value}
              </div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{f.label}</div>
            </div>
          </div>
        </Card>
      ))}
    </div>
  );
}
