import { useCallback, useEffect, useMemo, useState } from 'react';
import { App as KitApp } from 'antd';
import type { Dayjs } from 'dayjs';
import { categoryLabel as seededCategoryLabel } from '@/lib/labels';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { collectPages, unwrapData, unwrapList } from '@/shell/reply';
import type { Category } from './CategoryDialog';
import { failText } from './GoodParts';
import { toGood, type Good, type ProductRecord, type StockStatus } from '@/features/inventory/stock';
import type { InventoryStats, StockAdjustItem, StockRecord, StockTaking, StockTakingResult } from '@/shell/records.gen';

export type Stats = InventoryStats;

export type View = 'home' | 'products' | 'records' | 'stocktake';
export type RecordRange = [Dayjs | null, Dayjs | null] | null;

const ZERO_STATS: Stats = { today_in: 0, today_out: 0, total_products: 0, low_stock_count: 0 };

/** What the inventory page may offer this account: each write only with the key its command asks for. */
export function useInventoryKeys() {
  const hasPerm = useAppStore((s) => s.hasPerm);
  useAppStore((s) => s.currentUser); // re-read when the account changes
  return {
    manage: hasPerm('inventory.manage'),
    stock: hasPerm('inventory.stock'),
    stocktaking: hasPerm('inventory.stocktaking'),
  };
}

/** The inventory page's state: the loaded lists, the views' filters, the open dialogs and the writes. */
export function useInventory() {
  const { message, modal } = KitApp.useApp();
  const user = useAppStore((s) => s.currentUser);
  const operator = user?.name ? { operator_id: user.name } : {};

  const [view, setView] = useState<View>('home');
  const [goods, setGoods] = useState<Good[]>([]);
  const [stats, setStats] = useState<Stats>(ZERO_STATS);
  const [latest, setLatest] = useState<StockRecord[]>([]);
  const [categories, setCategories] = useState<Category[]>([]);
  const [takings, setTakings] = useState<StockTaking[]>([]);
  const [stocktakeMode, setStocktakeMode] = useState<'counting' | 'history'>('counting');
  // products view filters
  const [search, setSearch] = useState('');
  const [chip, setChip] = useState<string | null>(null);
  const [statusFilter, setStatusFilter] = useState<StockStatus | undefined>(undefined);
  // records view
  const [records, setRecords] = useState<StockRecord[]>([]);
  const [recordTotal, setRecordTotal] = useState(0);
  const [recordPage, setRecordPage] = useState(1);
  const [recordType, setRecordType] = useState<string | undefined>(undefined);
  const [range, setRange] = useState<RecordRange>(null);
  // dialogs
  const [editing, setEditing] = useState<Good | null | undefined>(undefined); // undefined: closed, null: adding
  const [picker, setPicker] = useState<'in' | 'out' | null>(null);
  const [moving, setMoving] = useState<{ kind: 'in' | 'out'; good: Good } | null>(null);
  const [categoryOpen, setCategoryOpen] = useState(false);

  const loadGoods = useCallback(async () => {
    try {
      const rows = await collectPages<ProductRecord>((page) => callCommand('get_products', { page, perPage: 100, productType: 'product' }));
      setGoods(rows.map(toGood));
    } catch (e) {
      console.error('加载产品失败:', e);
    }
  }, []);
  const loadStats = useCallback(async () => {
    try {
      const s = await callCommand<Stats>('get_inventory_stats');
      if (s && typeof s === 'object' && 'today_in' in s) setStats(s);
    } catch (e) {
      console.error('加载统计失败:', e);
    }
  }, []);
  const loadLatest = useCallback(async () => {
    try {
      setLatest(unwrapList<StockRecord>(await callCommand('get_stock_records', { page: 1, perPage: 5 })));
    } catch (e) {
      console.error('加载操作记录失败:', e);
    }
  }, []);
  const loadCategories = useCallback(async () => {
    try {
      const reply = await callCommand('get_product_categories');
      if (Array.isArray(reply)) setCategories(reply as Category[]);
    } catch (e) {
      console.error('加载分类失败:', e);
    }
  }, []);
  const loadTakings = useCallback(async () => {
    try {
      setTakings(unwrapList<StockTaking>(await callCommand('get_stock_takings', { page: 1, perPage: 20 })));
    } catch (e) {
      console.error('加载盘点记录失败:', e);
    }
  }, []);
  const loadRecords = useCallback(
    async (page: number) => {
      setRecordPage(page);
      try {
        const args: Record<string, unknown> = { page, perPage: 20 };
        if (recordType) args.type = recordType;
        if (range?.[0] && range?.[1]) {
          args.dateFrom = range[0].format('YYYY-MM-DD');
          args.dateTo = range[1].format('YYYY-MM-DD');
        }
        const reply = (await callCommand('get_stock_records', args)) as { data?: StockRecord[]; total?: number };
        setRecords(unwrapList<StockRecord>(reply));
        setRecordTotal(typeof reply?.total === 'number' ? reply.total : 0);
      } catch (e) {
        console.error('加载记录失败:', e);
      }
    },
    [recordType, range],
  );

  const afterStockChange = useCallback(() => {
    void loadGoods();
    void loadStats();
    void loadLatest();
  }, [loadGoods, loadStats, loadLatest]);

  useEffect(() => {
    afterStockChange();
    void loadCategories();
  }, [afterStockChange, loadCategories]);

  // The records view loads page 1 on entry and whenever a filter changes.
  useEffect(() => {
    if (view === 'records') void loadRecords(1);
  }, [view, loadRecords]);
  useEffect(() => {
    if (view === 'stocktake') void loadTakings();
  }, [view, loadTakings]);

  // The store's own list first; a seeded code keeps its label while that list is not loaded.
  const categoryLabel = (code: string) => categories.find((c) => c.value === code)?.label ?? seededCategoryLabel(code);

  const filtered = useMemo(
    () =>
      goods.filter(
        (g) =>
          (search === '' || g.name.includes(search) || g.brand.includes(search) || g.barcode.includes(search)) &&
          (chip === null || g.category === chip) &&
          (statusFilter === undefined || g.status === statusFilter),
      ),
    [goods, search, chip, statusFilter],
  );

  const confirmDelete = (g: Good) =>
    modal.confirm({
      title: '确认删除',
      content: `删除 "${g.name}"？`,
      okText: '删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await callCommand('delete_product', { id: g.id });
          message.success('已删除');
          afterStockChange();
        } catch (e) {
          message.error(failText(e, '失败'));
        }
      },
    });

  const submitStock = async (kind: 'in' | 'out', good: Good, quantity: number, reason?: string) => {
    try {
      if (kind === 'in') await callCommand('stock_in', { product_id: good.id, quantity, ...operator });
      else await callCommand('stock_out', { product_id: good.id, quantity, reason, ...operator });
      message.success(kind === 'in' ? '入库成功' : '出库成功');
      setMoving(null);
      afterStockChange();
      return true;
    } catch (e) {
      message.error(failText(e, kind === 'in' ? '入库失败' : '出库失败'));
      return false;
    }
  };

  const submitTaking = async (items: StockAdjustItem[]) => {
    try {
      const done = unwrapData<StockTakingResult>(await callCommand('batch_stock_adjust', { items, ...operator }));
      message.success(`盘点已提交，已按实际库存调整 ${done.adjusted_count} 项`);
      afterStockChange();
      await loadTakings();
      setStocktakeMode('history');
      return true;
    } catch (e) {
      message.error(failText(e, '失败'));
      return false;
    }
  };

  return {
    view,
    setView,
    goods,
    stats,
    latest,
    categories,
    takings,
    stocktakeMode,
    setStocktakeMode,
    filters: { search, setSearch, chip, setChip, statusFilter, setStatusFilter, filtered },
    ledger: { records, recordTotal, recordPage, recordType, setRecordType, range, setRange, loadRecords },
    dialogs: { editing, setEditing, picker, setPicker, moving, setMoving, categoryOpen, setCategoryOpen },
    categoryLabel,
    loadCategories,
    afterStockChange,
    confirmDelete,
    submitStock,
    submitTaking,
  };
}

export type InventoryState = ReturnType<typeof useInventory>;
