// The sales scripts tab's state: the customer, dilemma, service and tone asked about, the script
// generated, and the favourites library kept on this device.
import { useEffect, useState } from 'react';
import { App as KitApp } from 'antd';
import { callCommand } from '@/shell/bridge';
import type { SalesScriptArgs } from '@/shell/commands/ai';
import { unwrapData } from '@/shell/reply';
import { useAiRun } from '@/features/ai/errors';
import { FAVORITES_KEY, isFavorite, normalizeSalesScript, readFavorites, toggleFavorite, type FavoriteScript, type Outcome, type SalesScript } from '@/features/ai/scripts';
import { useCustomerOptions } from '@/features/customer/loaders';
import type { CustomerRecord } from '@/features/customer/records';

export type SalesScripts = ReturnType<typeof useSalesScripts>;

interface Service {
  id: string;
  name: string;
  price?: number;
  retailPrice?: number;
  is_active?: boolean;
  status?: string;
}

const loadFavorites = () => readFavorites(localStorage.getItem(FAVORITES_KEY));
const storeFavorites = (list: FavoriteScript[]) => localStorage.setItem(FAVORITES_KEY, JSON.stringify(list));

export function useSalesScripts() {
  const { message } = KitApp.useApp();
  const [search, setSearch] = useState('');
  const { options } = useCustomerOptions(search);
  const [customer, setCustomer] = useState<CustomerRecord | null>(null);
  const [dilemma, setDilemma] = useState('');
  const [services, setServices] = useState<Service[]>([]);
  const [serviceId, setServiceId] = useState<string | undefined>();
  const [tone, setTone] = useState('warm');
  const { running, run } = useAiRun();
  const [result, setResult] = useState<SalesScript | null>(null);
  const [favorites, setFavorites] = useState<FavoriteScript[]>(loadFavorites);
  const [library, setLibrary] = useState(false);

  useEffect(() => {
    callCommand('get_products', { product_type: 'service', per_page: 100 }).then(
      (answer) => {
        const data = Array.isArray(answer) ? answer : unwrapData<unknown>(answer);
        setServices(Array.isArray(data) ? (data as Service[]).filter((s) => s.is_active === true || s.status === 'active') : []);
      },
      () => setServices([]),
    );
  }, []);

  const changeFavorites = (list: FavoriteScript[]) => {
    setFavorites(list);
    storeFavorites(list);
  };

  const generate = () => {
    if (running) return;
    if (!customer) return void message.warning('请先选择客户');
    if (dilemma.trim() === '') return void message.warning('请描述你的销售困境');
    return run('话术生成失败', async () => {
      setResult(null);
      const args: SalesScriptArgs = { customerId: customer.id, dilemma: dilemma.trim(), tone };
      if (serviceId) args.targetProductId = serviceId;
      setResult(normalizeSalesScript(await callCommand('ai_sales_scripts', args)));
    });
  };

  const favorited = customer !== null && isFavorite(favorites, customer.id, dilemma);
  const favorite = () => {
    if (!customer || !result) return;
    const { list, added } = toggleFavorite(favorites, {
      customerId: customer.id,
      customerName: customer.name ?? '',
      dilemma,
      targetProductName: services.find((s) => s.id === serviceId)?.name,
      tone,
      timestamp: Date.now(),
      result,
    });
    changeFavorites(list);
    message.success(added ? '已收藏' : '已取消收藏');
  };
  const mark = (id: string, outcome: Outcome) => {
    changeFavorites(favorites.map((f) => (f.id === id ? { ...f, outcome } : f)));
    message.success('已标记结果');
  };
  return { message, search, setSearch, options, customer, setCustomer, dilemma, setDilemma, services, serviceId, setServiceId, tone, setTone, running, result, setResult, favorites, changeFavorites, library, setLibrary, generate, favorited, favorite, mark };
}
