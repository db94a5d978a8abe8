// The desktop cashier's sale: the step, the customer, the cart, the discounts and payments, the
// checkout and its receipt. All of it is dropped when the page is left.
import { useEffect, useMemo, useState } from 'react';
import { App as KitApp } from 'antd';
import { amountsOf, followDue, linesWithoutTechnician, type PaymentLine } from '@/features/order/cart';
import { useCart } from '@/features/order/useCart';
import { buildReceiptData, type ReceiptData } from '@/lib/receipt';
import { useAppStore } from '@/shell/appStore';
import { callCommand } from '@/shell/bridge';
import { commandErrorText, unwrapObject } from '@/shell/reply';
import { useSave } from '@/shell/useCommand';
import { checkoutRequest, paidBooking, type BillingItem, type Technician } from './model';
import { sendSignatureRequest } from './signature';
import { useBillingLists } from './useBillingLists';
import { useCustomerChoice } from './useCustomerChoice';

const FRESH_PAYMENTS: PaymentLine[] = [{ method: 'cash', amount: 0 }];

/** The settings map, or null when the account may not read it. */
async function settingsOrNull(): Promise<Record<string, unknown> | null> {
  try {
    return unwrapObject(await callCommand('get_settings'));
  } catch {
    return null;
  }
}

export function useBillingSale() {
  const { message, modal } = KitApp.useApp();
  const currentUser = useAppStore((s) => s.currentUser);
  const lists = useBillingLists();
  const who = useCustomerChoice(lists.customers);
  const cart = useCart<BillingItem>();
  const [step, setStep] = useState(0);
  const [percent, setPercent] = useState(0);
  const [manualReduction, setManualReduction] = useState(0);
  const [payments, setPayments] = useState<PaymentLine[]>(FRESH_PAYMENTS);
  const [orderId, setOrderId] = useState<string | null>(null);
  const [receipt, setReceipt] = useState<ReceiptData | null>(null);
  const [previewOpen, setPreviewOpen] = useState(false);
  const { customer, couponId, coupons, appointment } = who;

  const amounts = useMemo(
    () => amountsOf({ cart: cart.lines, percent, couponId, coupons, manualReduction, payments }),
    [cart.lines, percent, couponId, coupons, manualReduction, payments],
  );

  // A changed total (cart or discounts) takes the payments entered for the old one along.
  const due = amounts.due;
  useEffect(() => {
    setPayments((p) => (p.some((l) => l.amount > 0) ? followDue(p, due) : p));
  }, [due]);

  const said = (warning: string | undefined, success?: string) => {
    if (warning) message.warning(warning);
    else if (success) message.success(success);
  };
  const bookedTechnician = (): Technician | null =>
    appointment?.appointment.technician_id ? { id: appointment.appointment.technician_id, name: appointment.technician_name ?? '', role: '' } : null;
  const add = (item: BillingItem) => said(cart.add(item, item.type === 'service' ? bookedTechnician() : null), `已添加 ${item.name}`);

  // A booking also puts its service, with its technician, in the cart.
  const onAppointment: typeof who.onAppointment = (a) => {
    who.onAppointment(a);
    const service = lists.services.find((s) => s.id === a.appointment.service_id);
    if (service && !cart.lines.some((l) => l.item.id === service.id)) {
      cart.add(service, a.appointment.technician_id ? { id: a.appointment.technician_id, name: a.technician_name ?? '' } : null);
    }
  };

  const next = () => {
    if (step === 0 && !customer) {
      message.warning('请先选择客户');
      return;
    }
    if (step === 1) {
      if (cart.lines.length === 0) {
        message.warning('请至少添加一个服务或产品');
        return;
      }
      const missing = linesWithoutTechnician(cart.lines).length;
      if (missing > 0) {
        modal.confirm({
          title: '未选择技师',
          content: `有 ${missing} 个服务项目未选择技师，确定继续吗？`,
          okText: '确定继续',
          cancelText: '返回选择',
          onOk: () => setStep(2),
        });
        return;
      }
    }
    setStep((s) => s + 1);
  };

  // What the cash drawer saw: the receipt prints the cash tendered and the change.
  const tender = amounts.change > 0 ? { cash_tendered: amounts.cash, change: amounts.change } : {};
  const checkout = useSave(
    async ({ data, appointmentId }: { data: ReturnType<typeof checkoutRequest>; appointmentId?: string }) => {
      const detail = await callCommand('create_order', appointmentId ? { data, appointment_id: appointmentId } : { data });
      const order = unwrapObject(unwrapObject(detail).order);
      setOrderId(typeof order.id === 'string' ? order.id : null);
      setReceipt({ ...buildReceiptData(detail, await settingsOrNull()), ...tender });
      setStep(4);
    },
    {
      success: '结账成功！',
      failureText: (e) => {
        const text = commandErrorText(e);
        return text && text !== 'undefined' ? text : '结账失败，请重试';
      },
    },
  );
  const submitting = checkout.busy;
  const submit = async () => {
    if (submitting) return;
    if (amounts.difference > 0) {
      message.warning('支付金额不足，请补齐差额');
      return;
    }
    if (!customer) {
      message.warning('请先选择客户');
      return;
    }
    if (cart.lines.length === 0) {
      message.warning('请至少添加一个服务项目');
      return;
    }
    const data = checkoutRequest({ customer, cart: cart.lines, payments, amounts, couponId, createdBy: currentUser?.employeeId });
    if (await checkout.run({ data, appointmentId: paidBooking(customer, appointment) })) setPreviewOpen(true);
  };

  const requestSignature = async () => {
    if (!orderId) {
      message.warning('订单信息未找到');
      return;
    }
    const request = { order_id: orderId, customer_name: customer?.name ?? '', amount: amounts.due, user_account_id: currentUser?.id ?? '' };
    const outcome = await sendSignatureRequest(await settingsOrNull(), request);
    message[outcome.kind](outcome.text);
  };

  const newOrder = () => {
    setStep(0);
    who.reset();
    cart.clear();
    setPercent(0);
    setManualReduction(0);
    setPayments(FRESH_PAYMENTS);
    setOrderId(null);
    setReceipt(null);
    setPreviewOpen(false);
  };

  // A finished sale is locked: the step bar leads back only while the sale is open.
  const onStepBar = (target: number) => {
    if (step < 4 && target < step) setStep(target);
  };

  return {
    lists,
    who: { ...who, onAppointment },
    cart,
    add,
    step: (id: string, delta: number) => said(cart.step(id, delta)),
    stepNo: step,
    back: () => setStep((s) => s - 1),
    next,
    onStepBar,
    percent,
    setPercent,
    manualReduction,
    setManualReduction,
    payments,
    setPayments,
    amounts,
    submit,
    submitting,
    requestSignature,
    receipt,
    previewOpen,
    setPreviewOpen,
    newOrder,
  };
}
