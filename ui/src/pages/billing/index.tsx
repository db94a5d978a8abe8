// The desktop cashier page: customer, items, discounts, payments, done. The sale's state is
// useBillingSale's; this page lays out its steps.
import { useState } from 'react';
import { Button, Col, Row, Steps } from 'antd';
import { CheckCircleOutlined, GiftOutlined, ShoppingOutlined, UserOutlined, WalletOutlined } from '@ant-design/icons';
import { ReceiptPreviewModal } from '@/lib/receipt';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { CustomerStep } from './CustomerStep';
import { DiscountStep } from './DiscountStep';
import { DoneStep } from './DoneStep';
import { ItemsStep } from './ItemsStep';
import { OrderSummary } from './OrderSummary';
import { PaymentStep } from './PaymentStep';
import { useBillingSale } from './useBillingSale';

const STEPS = [
  { title: '选择客户', icon: <UserOutlined /> },
  { title: '添加项目', icon: <ShoppingOutlined /> },
  { title: '应用优惠', icon: <GiftOutlined /> },
  { title: '支付方式', icon: <WalletOutlined /> },
  { title: '完成结账', icon: <CheckCircleOutlined /> },
];

export default function BillingPage() {
  const colors = useBeautyColors();
  const hasPerm = useAppStore((s) => s.hasPerm);
  const showPhone = hasPerm('customer.view_sensitive');
  // The LAN bridge asks these keys for a checkout; the window offers it to holders only.
  const canCheckout = hasPerm('billing.create') && hasPerm('billing.collect');
  const canDiscount = hasPerm('billing.apply_discount');
  const sale = useBillingSale();
  const { who, cart, amounts, stepNo: step } = sale;
  const { customer } = who;
  const submitting = sale.submitting;
  const [serviceCategory, setServiceCategory] = useState('');
  const [goodsCategory, setGoodsCategory] = useState('');

  const content = [
    <CustomerStep
      key="0"
      tab={who.tab}
      onTab={who.onTab}
      search={who.search}
      onSearch={who.onSearch}
      shown={who.shown}
      page={who.gridPage}
      onPage={who.setGridPage}
      selected={customer}
      onSelect={who.onSelect}
      appointments={sale.lists.appointments}
      selectedAppointment={who.appointment}
      onAppointment={who.onAppointment}
      showPhone={showPhone}
    />,
    <ItemsStep
      key="1"
      services={sale.lists.services}
      goods={sale.lists.goods}
      serviceCategory={serviceCategory}
      goodsCategory={goodsCategory}
      onServiceCategory={setServiceCategory}
      onGoodsCategory={setGoodsCategory}
      cart={cart.lines}
      subtotal={amounts.subtotal}
      employees={sale.lists.employees}
      onAddService={sale.add}
      onAddGoods={sale.add}
      onQuantity={sale.step}
      onRemove={cart.remove}
      onTechnician={cart.assign}
      shortages={cart.shortages}
    />,
    <DiscountStep
      key="2"
      percent={sale.percent}
      onPercent={sale.setPercent}
      couponId={who.couponId}
      onCoupon={who.setCouponId}
      coupons={who.coupons}
      manualReduction={sale.manualReduction}
      onManual={sale.setManualReduction}
      amounts={amounts}
      allowed={canDiscount}
    />,
    <PaymentStep key="3" payments={sale.payments} onChange={sale.setPayments} amounts={amounts} />,
    <DoneStep key="4" customer={customer} cart={cart.lines} amounts={amounts} showPhone={showPhone} onSignature={sale.requestSignature} onPrint={() => sale.setPreviewOpen(true)} />,
  ];

  return (
    <div className="billing-page">
      <h3 style={{ color: colors.darkText, marginTop: 0 }}>收银结账</h3>
      <Steps
        className="billing-steps"
        current={step}
        onChange={sale.onStepBar}
        items={STEPS.map((s, i) => ({ title: s.title, disabled: step === 4 || i >= step }))}
        style={{ marginBottom: 20 }}
      />
      <Row gutter={20}>
        <Col span={16}>
          <div className="billing-main" style={{ background: colors.surface, borderRadius: 16, padding: 20, minHeight: 540, boxShadow: colors.shadowCard, display: 'flex', flexDirection: 'column' }}>
            <h4 className="step-title" style={{ marginTop: 0, color: colors.roseGold }}>
              {STEPS[step].icon} {STEPS[step].title}
            </h4>
            <div style={{ flex: 1 }}>{content[step]}</div>
            <div style={{ display: 'flex', justifyContent: 'space-between', marginTop: 20 }}>
              {step < 4 ? (
                <>
                  <Button disabled={step === 0} onClick={sale.back}>
                    上一步
                  </Button>
                  {step < 3 ? (
                    <Button type="primary" onClick={sale.next}>
                      下一步
                    </Button>
                  ) : canCheckout ? (
                    <Button className="checkout-button" type="primary" loading={submitting} onClick={sale.submit}>
                      {submitting ? '提交中...' : '确认结账'}
                    </Button>
                  ) : null}
                </>
              ) : (
                <Button type="primary" onClick={sale.newOrder} style={{ marginLeft: 'auto' }}>
                  新建订单
                </Button>
              )}
            </div>
          </div>
        </Col>
        <Col span={8}>
          <OrderSummary customer={customer} cart={cart.lines} amounts={amounts} showPhone={showPhone} />
        </Col>
      </Row>
      <ReceiptPreviewModal open={sale.previewOpen} onClose={() => sale.setPreviewOpen(false)} receiptData={sale.receipt} />
    </div>
  );
}
