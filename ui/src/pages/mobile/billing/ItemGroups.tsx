// The items of one type by category, each group folded until opened; a tile adds its item.
import { DownOutlined } from '@ant-design/icons';
import type { CartLine } from '@/features/order/cart';
import { categoryLabel } from '@/lib/labels';
import { pressable } from '@/lib/pressable';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './cardStyle';
import { groupByCategory, type PhoneItem } from './model';

interface Props {
  items: PhoneItem[];
  cart: readonly CartLine[];
  /** The account may sell: only then does a tile add its item. */
  maySell: boolean;
  onTap(item: PhoneItem): void;
  /** The categories unfolded, kept by the page while the cart is edited. */
  openGroups: ReadonlySet<string>;
  onToggle(category: string): void;
}

export function ItemGroups({ items, cart, maySell, onTap, openGroups, onToggle }: Props) {
  const colors = useBeautyColors();
  const accent = colors.roseGold;
  const quantityOf = (id: string) => cart.find((l) => l.item.id === id)?.quantity ?? 0;
  return groupByCategory(items).map((g) => {
    const open = openGroups.has(g.category);
    return (
      <div key={`${g.items[0].type}-${g.category}`} style={cardStyle(colors)}>
        <button
          type="button"
          className="item-group-header"
          aria-expanded={open}
          style={{ display: 'flex', width: '100%', justifyContent: 'space-between', cursor: 'pointer', fontWeight: 600, background: 'none', border: 'none', padding: 0, color: 'inherit', font: 'inherit' }}
          onClick={() => onToggle(g.category)}
        >
          <span>{`${categoryLabel(g.category)} (${g.items.length})`}</span>
          <DownOutlined style={{ transition: 'transform 0.2s', transform: open ? 'rotate(180deg)' : 'none' }} />
        </button>
        {open && (
          <div style={{ display: 'grid', gridTemplateColumns: '1fr 1fr', gap: 8, marginTop: 10 }}>
            {g.items.map((item) => {
              const out = item.type === 'product' && (item.stock ?? 0) <= 0;
              const q = quantityOf(item.id);
              return (
                <div
                  key={item.id}
                  className="item-tile"
                  data-item-id={item.id}
                  {...(maySell && !out ? pressable(() => onTap(item)) : {})}
                  style={{ position: 'relative', padding: 10, borderRadius: 10, background: colors.lightBg, opacity: out ? 0.5 : 1, cursor: out || !maySell ? 'default' : 'pointer' }}
                >
                  <div style={{ fontWeight: 500 }}>{item.name}</div>
                  <div style={{ color: accent }}>{`¥${item.price}`}</div>
                  {item.type === 'product' &&
                    (out ? <div style={{ fontSize: 12, color: colors.errorRed }}>缺货</div> : <div style={{ fontSize: 12, color: colors.secondaryText }}>{`库存${item.stock}`}</div>)}
                  {q > 0 && (
                    <span className="tile-badge" style={{ position: 'absolute', top: 6, right: 6, minWidth: 18, height: 18, borderRadius: 9, background: accent, color: '#fff', fontSize: 12, textAlign: 'center' }}>
                      {q}
                    </span>
                  )}
                </div>
              );
            })}
          </div>
        )}
      </div>
    );
  });
}
