// The phone cashier's sale: the lists it sells from, the customer, the cart, the discount and
// payment method, the checkout, the signature and the receipt sheet.
import { useEffect, useRef, useState } from 'react';
import { App as KitApp } from 'antd';
import { loadTechnicians } from '@/features/appointment/options';
import type { Technician } from '@/features/appointment/booking';
import { linesWithoutTechnician, subtotalOf } from '@/features/order/cart';
import { useCart } from '@/features/order/useCart';
import type { ReceiptData } from '@/lib/receipt';
import { useAppStore } from '@/shell/appStore';
import { useKeyedSender } from '@/lib/keyedWrite';
import { callCommand, callCommandOnce } from '@/shell/bridge';
import { commandErrorText, unwrapObject, unwrapPage } from '@/shell/reply';
import type { SignaturePadHandle } from '@/shell/signature/SignaturePad';
import { useSignatureUpload } from '@/shell/signature/upload';
import { useCommand, useSave } from '@/shell/useCommand';
import { defaultTechnician, heldSale, ITEM_PAGE, orderData, payableOf, phoneCustomer, phoneItem, phoneReceipt, PICKER_PAGE, type CustomerChoice, type HeldSale, type PhoneCustomer, type PhoneItem } from './model';

/** Every active item of a type, page by page through the bridge until its total. */
async function loadAllItems(productType: 'service' | 'product'): Promise<PhoneItem[]> {
  const out: PhoneItem[] = [];
  for (let page = 1; ; page++) {
    const { rows, total } = unwrapPage<Record<string, unknown>>(await callCommand('get_products', { productType, page, perPage: ITEM_PAGE }));
    out.push(...rows.map((r) => phoneItem(r, productType)));
    if (rows.length === 0 || out.length >= total) return out;
  }
}

async function customerPage(page: number): Promise<{ rows: PhoneCustomer[]; total: number }> {
  const r = unwrapPage<Record<string, unknown>>(await callCommand('get_customers', { page, perPage: ITEM_PAGE }));
  return { rows: r.rows.map(phoneCustomer), total: r.total };
}

const NOTHING_LOADED: { services: PhoneItem[]; goods: PhoneItem[]; customers: PhoneCustomer[]; customerTotal: number; technicians: Technician[] } = {
  services: [],
  goods: [],
  customers: [],
  customerTotal: 0,
  technicians: [],
};

/** The keys the bridge checks for the page's calls: each control shows only to their holders. */
export interface SaleKeys {
  mayChooseCustomer: boolean;
  maySell: boolean;
}

export function useMobileSale({ mayChooseCustomer, maySell }: SaleKeys) {
  const { message } = KitApp.useApp();
  const employeeId = useAppStore((s) => s.currentUser?.employeeId ?? null);
  const accountId = useAppStore((s) => s.currentUser?.id ?? null);
  const cart = useCart<PhoneItem>();
  const [choice, setChoice] = useState<CustomerChoice>({ kind: 'none' });
  const [discount, setDiscount] = useState(0);
  const [method, setMethod] = useState('cash');
  const [step, setStep] = useState(1);
  const [orderId, setOrderId] = useState('');
  const [receiptData, setReceiptData] = useState<ReceiptData | null>(null);
  const [sheet, setSheet] = useState<ReceiptData | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [pickerPage, setPickerPage] = useState(1);
  const [openGroups, setOpenGroups] = useState<ReadonlySet<string>>(new Set());
  const customerPages = useRef(1);
  const pad = useRef<SignaturePadHandle>(null);

  // Each list that fails to load shows empty.
  const lists = useCommand(
    async () => {
      const none = <T,>(empty: T) => () => empty;
      const [services, goods, c, technicians] = await Promise.all([
        loadAllItems('service').catch(none<PhoneItem[]>([])),
        loadAllItems('product').catch(none<PhoneItem[]>([])),
        mayChooseCustomer ? customerPage(1).catch(none({ rows: [] as PhoneCustomer[], total: 0 })) : { rows: [] as PhoneCustomer[], total: 0 },
        maySell ? loadTechnicians() : [],
      ]);
      return { services, goods, customers: c.rows, customerTotal: Math.max(c.total, c.rows.length), technicians };
    },
    [mayChooseCustomer, maySell],
    {
      onError: (e) => {
        console.error('加载数据失败:', e);
        message.error('加载数据失败，请刷新重试');
      },
    },
  );
  const loaded = lists.data ?? NOTHING_LOADED;
  const { customers, customerTotal, technicians } = loaded;
  const ownTechnician = defaultTechnician(technicians, employeeId);
  const setCustomers = (rows: PhoneCustomer[]) => lists.set((shown) => ({ ...(shown ?? NOTHING_LOADED), customers: rows }));

  const subtotal = subtotalOf(cart.lines);
  const payable = payableOf(cart.lines, discount);
  const chosenName = choice.kind === 'customer' ? choice.customer.name : null;

  // The pager asks the bridge for further customers when it reaches the end of those loaded.
  const turnPickerPage = async (page: number) => {
    setPickerPage(page);
    let known = customers;
    while (page * PICKER_PAGE > known.length && known.length < customerTotal) {
      try {
        const next = await customerPage(customerPages.current + 1);
        if (next.rows.length === 0) break;
        customerPages.current++;
        const ids = new Set(known.map((c) => c.id));
        known = [...known, ...next.rows.filter((c) => !ids.has(c.id))];
        setCustomers(known);
      } catch {
        break;
      }
    }
  };

  const said = (warning: string | undefined) => {
    if (warning) message.warning(warning);
  };

  const reset = (receipt: ReceiptData | null) => {
    setSheet(receipt);
    cart.clear();
    setChoice({ kind: 'none' });
    setDiscount(0);
    setStep(1);
    setOrderId('');
    setReceiptData(null);
    setResumed(null);
  };

  // The checkout is sent under the cart's key; a lost answer holds the cart as it was sent (no
  // edit, no other payment) and sends it again until the service answers, which charges it once
  // and answers with the first order. The held checkout outlives the page: one opened after a
  // reload (or after the cashier left) goes on confirming it, showing the sale it kept.
  const checkout = useKeyedSender('checkoutRequestKey', (key: string, data: Record<string, unknown>) => callCommandOnce(key, 'create_order', { data }), { keep: true });
  const [resumed, setResumed] = useState<(HeldSale & { payable: number }) | null>(null);
  const signature = useSignatureUpload();
  // While a write is held, what it sent stays on the page as it was.
  const locked = checkout.current.locked || signature.current.locked;
  const unlessLocked =
    <A extends unknown[]>(fn: (...a: A) => void) =>
    (...a: A) => {
      if (!locked) fn(...a);
    };

  const paying = useSave(
    async ({ lines, choice: to, discount: off, method: way, customerName }: HeldSale, answer: Promise<unknown> | null) => {
      const detail = await (answer ?? checkout.send(orderData(lines, to, off, way), { lines, choice: to, discount: off, method: way, customerName, account: accountId }));
      // Staff who may not read the settings (settings.access) print the store's name, read for
      // every session by the layout, without asking for them: the bridge would refuse it.
      const app = useAppStore.getState();
      const brand = { store_name: app.storeName };
      let settings: Record<string, unknown> = brand;
      if (app.hasPerm('settings.access')) {
        try {
          settings = unwrapObject(await callCommand('get_settings'));
        } catch {
          settings = brand;
        }
      }
      setReceiptData(phoneReceipt(detail, settings, { cart: lines, discount: off, method: way, customerName }));
      const order = unwrapObject(detail).order as Record<string, unknown> | undefined;
      setOrderId(typeof order?.id === 'string' ? order.id : '');
      setStep(4);
    },
    {
      success: '开单成功',
      failureText: (e) => `开单失败: ${commandErrorText(e) || '结账失败，请重试'}`,
      // A refused sale from before this page has no cart here to go back to.
      onError: (_e, _sale, answer) => {
        if (answer) reset(null);
      },
    },
  );

  useEffect(() => {
    const held = checkout.resume((note) => (note as { account?: unknown } | null)?.account === accountId);
    if (!held) return;
    const sale = heldSale(held.body, held.note);
    setResumed(sale);
    setChoice(sale.choice);
    setDiscount(sale.discount);
    setMethod(sale.method);
    setStep(3);
    void paying.run(sale, held.answer);
    // Once, as the page opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Commission follows the line's technician: no service leaves without one.
  const toPayment = () => {
    const missing = linesWithoutTechnician(cart.lines)[0];
    if (missing) {
      message.warning(`请为「${missing.item.name}」选择技师`);
      return;
    }
    setStep(3);
  };

  const pay = async () => {
    if (cart.lines.length === 0) {
      message.warning('请添加项目');
      return;
    }
    await paying.run({ lines: cart.lines, choice, discount, method, customerName: chosenName }, null);
  };

  const signing = useSave((id: string, imageData: string, signerName: string) => signature.send({ orderId: id, imageData, signerName }), {
    success: '签字完成',
    failure: '签字提交失败',
    errorText: false,
  });
  const confirmSignature = async () => {
    if (!pad.current || pad.current.isEmpty()) {
      message.warning('请先签字');
      return;
    }
    await signing.run(orderId, pad.current.toDataUrl(), chosenName ?? '客户');
    reset(receiptData);
  };

  return {
    loading: lists.loading,
    services: loaded.services,
    goods: loaded.goods,
    customers,
    customerTotal,
    technicians,
    cart,
    tap: (item: PhoneItem) => said(cart.add(item, ownTechnician)),
    stepLine: (id: string, delta: 1 | -1) => said(cart.step(id, delta)),
    choice,
    choose: (c: CustomerChoice) => {
      setChoice(c);
      setPickerOpen(false);
    },
    discount,
    setDiscount,
    method,
    setMethod: unlessLocked(setMethod),
    step,
    setStep: unlessLocked(setStep),
    locked,
    checkoutState: checkout.current,
    retryCheckout: checkout.retry,
    signatureState: signature.current,
    retrySignature: signature.retry,
    subtotal,
    payable: resumed ? resumed.payable : payable,
    toPayment,
    pay,
    paying: paying.busy,
    pad,
    confirmSignature,
    skipSignature: unlessLocked(() => reset(receiptData)),
    openGroups,
    toggleGroup: (category: string) =>
      setOpenGroups((s) => {
        const next = new Set(s);
        if (next.has(category)) next.delete(category);
        else next.add(category);
        return next;
      }),
    sheet,
    closeSheet: () => setSheet(null),
    picker: { open: pickerOpen, show: () => setPickerOpen(true), hide: () => setPickerOpen(false), search, setSearch, page: pickerPage, turn: turnPickerPage },
  };
}
