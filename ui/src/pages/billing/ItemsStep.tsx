import { Badge, Button, Divider, Select, Tag } from 'antd';
import { DeleteOutlined, MinusOutlined, PlusOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';
import { lineTotal } from '@/features/order/cart';
import { ShortageNote } from '@/features/order/ShortageNote';
import { categoriesOf, type BillingLine, type GoodsOption, type ServiceOption, type Technician } from './model';
import { clickable } from '@/lib/clickable';
import { formatYuan } from '@/lib/format';
import { categoryLabel, nameWithRole } from '@/lib/labels';

interface Props {
  services: ServiceOption[];
  goods: GoodsOption[];
  serviceCategory: string;
  goodsCategory: string;
  onServiceCategory: (c: string) => void;
  onGoodsCategory: (c: string) => void;
  cart: BillingLine[];
  subtotal: number;
  employees: Technician[];
  onAddService: (s: ServiceOption) => void;
  onAddGoods: (g: GoodsOption) => void;
  onQuantity: (id: string, delta: number) => void;
  onRemove: (id: string) => void;
  onTechnician: (id: string, tech: Technician | null) => void;
  /** A line's consumable shortages. */
  shortages: (id: string) => string[];
}

/** Step 1: services and goods by category, and the cart with its editors. */
export function ItemsStep(p: Props) {
  const colors = useBeautyColors();
  const qty = (id: string) => p.cart.find((l) => l.item.id === id)?.quantity ?? 0;

  const column = <T extends { id: string; name: string; category: string; price: number }>(
    title: string,
    cls: string,
    items: T[],
    fallback: string,
    chosen: string,
    onChip: (c: string) => void,
    empty: string,
    row: (item: T, inCart: number) => React.ReactNode,
  ) => {
    const chips = categoriesOf(items, fallback);
    const current = chosen !== '' && chips.includes(chosen) ? chosen : chips[0];
    const shown = items.filter((i) => (i.category || fallback) === current);
    return (
      <div className={cls} style={{ flex: 1, minWidth: 0 }}>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8, marginBottom: 8 }}>
          <strong>{title}</strong>
          <Tag>{shown.length}项</Tag>
        </div>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 6, marginBottom: 8 }}>
          {chips.map((c) => (
            <Tag.CheckableTag key={c} className="category-chip" checked={c === current} onChange={() => onChip(c)}>
              {categoryLabel(c)}
            </Tag.CheckableTag>
          ))}
        </div>
        <div style={{ maxHeight: 380, overflowY: 'auto', display: 'flex', flexDirection: 'column', gap: 6 }}>
          {shown.length === 0 ? <div style={{ color: colors.secondaryText }}>{empty}</div> : shown.map((i) => row(i, qty(i.id)))}
        </div>
      </div>
    );
  };

  const rowStyle = (inCart: boolean) => ({
    display: 'flex',
    alignItems: 'center',
    gap: 8,
    padding: '8px 12px',
    borderRadius: 8,
    border: `1px solid ${colors.borderColor}`,
    background: inCart ? colors.softPink : colors.surface,
    cursor: 'pointer',
  });

  const services = p.cart.filter((l) => l.item.type === 'service').length;
  const goods = p.cart.length - services;
  const count = p.cart.reduce((n, l) => n + l.quantity, 0);

  return (
    <div className="items-step">
      <div style={{ display: 'flex', gap: 16 }}>
        {column('服务项目', 'service-column', p.services, '面部护理', p.serviceCategory, p.onServiceCategory, '暂无服务项目', (s, n) => (
          <div key={s.id} className="service-row" data-name={s.name} style={rowStyle(n > 0)} {...clickable(() => p.onAddService(s))}>
            <div style={{ flex: 1, minWidth: 0 }}>
              <div>{s.name}</div>
              <div style={{ fontSize: 12, color: colors.secondaryText }}>{s.duration}分钟</div>
            </div>
            {n > 0 ? <Tag color="magenta">×{n}</Tag> : null}
            <span style={{ color: colors.roseGold }}>¥{s.price}</span>
            <PlusOutlined />
          </div>
        ))}
        {column('产品商品', 'goods-column', p.goods, '其他', p.goodsCategory, p.onGoodsCategory, '暂无产品', (g, n) => (
          <div
            key={g.id}
            className="goods-row"
            data-name={g.name}
            style={{ ...rowStyle(n > 0), ...(g.stock <= 0 ? { opacity: 0.45, cursor: 'not-allowed' } : {}) }}
            {...clickable(() => p.onAddGoods(g), g.stock <= 0)}
          >
            <div style={{ flex: 1, minWidth: 0 }}>
              <div>{g.name}</div>
              <div style={{ fontSize: 12, color: g.stock <= 5 ? '#ff4d4f' : colors.secondaryText }}>库存{g.stock}</div>
            </div>
            {n > 0 ? <Tag color="magenta">×{n}</Tag> : null}
            <span style={{ color: colors.roseGold }}>¥{g.price}</span>
            {g.stock > 0 ? <PlusOutlined /> : null}
          </div>
        ))}
      </div>
      {p.cart.length > 0 ? (
        <div className="cart">
          <Divider />
          <div style={{ display: 'flex', justifyContent: 'space-between', marginBottom: 8 }}>
            <span>
              <strong>已选项目</strong> <Badge count={count} color={colors.roseGold} /> <span style={{ marginLeft: 8 }}>合计 ¥{p.subtotal}</span>
            </span>
            <span style={{ color: colors.secondaryText }}>
              小计 ¥{p.subtotal}（{services}项服务 + {goods}件产品）
            </span>
          </div>
          {p.cart.map((l) => (
            <div key={l.item.id} className="cart-line" data-name={l.item.name} style={{ padding: 8, borderBottom: `1px solid ${colors.borderColor}` }}>
              <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
                <div style={{ flex: 1, minWidth: 0 }}>
                  <div style={{ overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
                    {l.item.name} <Tag>{l.item.type === 'service' ? '服务' : '产品'}</Tag>
                  </div>
                  {l.item.type === 'service' ? <div style={{ fontSize: 12, color: colors.secondaryText }}>{l.item.duration}分钟</div> : null}
                </div>
                <Button size="small" className="qty-minus" icon={<MinusOutlined />} onClick={() => p.onQuantity(l.item.id, -1)} />
                <span className="qty">{l.quantity}</span>
                <Button size="small" className="qty-plus" icon={<PlusOutlined />} onClick={() => p.onQuantity(l.item.id, 1)} />
                <span style={{ width: 90, textAlign: 'right' }}>{formatYuan(lineTotal(l))}</span>
                <Button size="small" danger type="text" className="line-delete" icon={<DeleteOutlined />} onClick={() => p.onRemove(l.item.id)} />
              </div>
              <ShortageNote shortages={p.shortages(l.item.id)} />
              {l.item.type === 'service' ? (
                <div
                  className="technician-panel"
                  style={{
                    marginTop: 6,
                    padding: '6px 8px',
                    borderRadius: 6,
                    display: 'flex',
                    alignItems: 'center',
                    gap: 8,
                    ...(l.technicianId ? {} : { background: '#FFF7E6', border: '1px solid #FFE58F' }),
                  }}
                >
                  <span style={{ fontSize: 12 }}>{l.technicianId ? '服务技师' : '请选择服务技师'}</span>
                  <Select
                    className="technician-select"
                    size="small"
                    allowClear
                    placeholder="点击选择技师"
                    style={{ width: 200 }}
                    value={l.technicianId || undefined}
                    notFoundContent="暂无员工"
                    options={p.employees.map((e) => ({ value: e.id, label: nameWithRole(e.name, e.role) }))}
                    onChange={(id?: string) => p.onTechnician(l.item.id, p.employees.find((e) => e.id === id) ?? null)}
                  />
                </div>
              ) : null}
            </div>
          ))}
        </div>
      ) : null}
    </div>
  );
}
