// The phone stock page's state: the goods, the tab, the stock in and out dialog, the
// stock-take and the ledger, with the calls that change them.
import { useMemo, useState } from 'react';
import { App as KitApp } from 'antd';
import type { ProductRecord } from '@/features/inventory/stock';
import type { StockAdjustItem, StockRecord } from '@/shell/records.gen';
import { callCommand } from '@/shell/bridge';
import { collectPages, unwrapList } from '@/shell/reply';
import { useCommand, useSave } from '@/shell/useCommand';
import { isLow, NO_ITEMS, toItem, type Item, type Tab } from './model';
import type { CountLine } from './StockTake';

export function useStockPage() {
  const { message } = KitApp.useApp();
  const [search, setSearch] = useState('');
  const [tab, setTab] = useState<Tab>('all');
  const [dialog, setDialog] = useState<'in' | 'out' | null>(null);
  const [selected, setSelected] = useState<Item | null>(null);
  const [amount, setAmount] = useState(1);
  const [reason, setReason] = useState<string>('领用');
  const [ledger, setLedger] = useState<StockRecord[]>([]);
  const [lines, setLines] = useState<CountLine[]>([]);
  const [counting, setCounting] = useState(false);

  const loaded = useCommand(async () => (await collectPages<ProductRecord>((page) => callCommand('get_products', { page, perPage: 200 }))).map(toItem), [], {
    onError: () => message.error('加载库存失败'),
  });
  // A store whose goods cannot be read shows none.
  const items = (loaded.error === null ? loaded.data : undefined) ?? NO_ITEMS;
  const load = loaded.reload;

  const selectTab = (t: Tab) => {
    setTab(t);
    if (t === 'records')
      callCommand('get_stock_records', { page: 1, perPage: 30 })
        .then((r) => setLedger(unwrapList<StockRecord>(r)))
        .catch(() => {});
  };

  const goods = useMemo(() => items.filter((i) => i.type !== 'service' && i.name.includes(search)), [items, search]);
  const low = useMemo(() => goods.filter(isLow), [goods]);

  const openMove = (item: Item, way: 'in' | 'out') => {
    setSelected(item);
    setAmount(1);
    if (way === 'out') setReason('领用');
    setDialog(way);
  };

  const moving = useSave(
    async (way: 'in' | 'out', item: Item, quantity: number) => {
      if (way === 'in') await callCommand('stock_in', { product_id: item.id, quantity });
      else await callCommand('stock_out', { product_id: item.id, quantity, reason });
    },
    {
      success: (_answer, way, item, quantity) => (way === 'in' ? `入库成功: ${item.name} +${quantity}` : `出库成功: ${item.name} -${quantity}`),
      failureText: (e, way) => `${way === 'in' ? '入库失败' : '出库失败'}: ${String(e)}`,
    },
  );
  const confirmMove = async () => {
    if (!selected || !(amount > 0) || !dialog) return;
    if (!(await moving.run(dialog, selected, amount))) return;
    setDialog(null);
    setAmount(1);
    void load();
  };

  const taking = useSave((changed: StockAdjustItem[]) => callCommand('batch_stock_adjust', { items: changed }), {
    success: '盘点已提交',
    failureText: (e) => `提交失败: ${String(e)}`,
  });
  const stopCounting = () => {
    setCounting(false);
    setLines([]);
  };
  const submitTaking = async () => {
    const changed = lines.filter((l) => l.counted !== l.item.stock).map((l) => ({ product_id: l.item.id, actual_quantity: l.counted }));
    if (changed.length === 0) {
      message.info('没有差异');
      return;
    }
    if (!(await taking.run(changed))) return;
    stopCounting();
    void load();
  };

  return {
    loading: loaded.loading,
    search,
    setSearch,
    tab,
    selectTab,
    goods,
    low,
    move: { way: dialog, item: selected, amount, setAmount, reason, setReason, open: openMove, close: () => setDialog(null), confirm: () => void confirmMove() },
    take: {
      counting,
      lines,
      start: () => {
        setLines(items.map((item) => ({ item, counted: item.stock })));
        setCounting(true);
      },
      cancel: stopCounting,
      submit: () => void submitTaking(),
      count: (index: number, counted: number) => setLines((all) => all.map((x, j) => (j === index ? { ...x, counted } : x))),
    },
    ledger,
  };
}
