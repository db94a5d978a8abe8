// The phone cashier: choose items (and a customer), confirm with a flat discount, pay with one
// method, let the customer sign; then the 58 mm receipt in a sheet. The sale's state is
// useMobileSale's; this page lays out its steps.
import { Button, Spin } from 'antd';
import { ShoppingCartOutlined } from '@ant-design/icons';
import { pieces } from '@/features/order/cart';
import { useAppStore } from '@/shell/appStore';
import { useBeautyColors } from '@/shell/themeStore';
import { cardStyle } from './cardStyle';
import { ConfirmStep } from './ConfirmStep';
import { CustomerCard } from './CustomerCard';
import { CustomerPicker } from './CustomerPicker';
import { ItemGroups } from './ItemGroups';
import { wholeYuan } from './model';
import { PayStep } from './PayStep';
import { ReceiptSheet } from './ReceiptSheet';
import { SignStep } from './SignStep';
import { StepBar } from './StepBar';
import { useMobileSale } from './useMobileSale';

export default function MobileBilling() {
  const colors = useBeautyColors();
  const hasPerm = useAppStore((s) => s.hasPerm);
  const showPhone = hasPerm('customer.view_sensitive');
  // Each control shows only to an account holding the key the bridge checks for its call.
  const mayChooseCustomer = hasPerm('customer.view');
  const mayDiscount = hasPerm('billing.apply_discount');
  const maySell = hasPerm('billing.create') && hasPerm('billing.collect');
  const sale = useMobileSale({ mayChooseCustomer, maySell });
  const { cart, step, picker } = sale;

  if (sale.loading) {
    return (
      <div style={{ display: 'flex', justifyContent: 'center', alignItems: 'center', height: '60vh' }}>
        <Spin size="large" />
      </div>
    );
  }

  const groups = (items: typeof sale.services) => (
    <ItemGroups items={items} cart={cart.lines} maySell={maySell} onTap={sale.tap} openGroups={sale.openGroups} onToggle={sale.toggleGroup} />
  );

  return (
    <div className="mobile-billing" style={{ padding: 12, paddingBottom: cart.lines.length > 0 && step === 1 ? 140 : 24 }}>
      <StepBar step={step} />

      {step === 1 && (
        <>
          {mayChooseCustomer && <CustomerCard choice={sale.choice} showPhone={showPhone} onOpen={picker.show} />}
          {!maySell && <div className="billing-no-sale" style={{ ...cardStyle(colors), color: colors.secondaryText }}>当前账号没有开单收款权限</div>}
          {groups(sale.services)}
          {groups(sale.goods)}
          {maySell && cart.lines.length > 0 && (
            <div
              className="cart-bar"
              style={{ position: 'fixed', left: 0, right: 0, bottom: 56, zIndex: 20, background: colors.cardBg, boxShadow: '0 -2px 8px rgba(0,0,0,0.08)', padding: '10px 16px', display: 'flex', alignItems: 'center', gap: 12 }}
            >
              <span className="cart-pieces">
                <ShoppingCartOutlined style={{ fontSize: 20, color: colors.roseGold }} /> {pieces(cart.lines)}
              </span>
              <span className="cart-subtotal" style={{ flex: 1, fontWeight: 600, fontSize: 16 }}>
                {wholeYuan(sale.subtotal)}
              </span>
              <Button type="primary" onClick={() => sale.setStep(2)}>
                下一步
              </Button>
            </div>
          )}
        </>
      )}

      {step === 2 && (
        <ConfirmStep
          cart={cart.lines}
          technicians={sale.technicians}
          onTechnician={cart.assign}
          onStep={sale.stepLine}
          onRemove={cart.remove}
          shortages={cart.shortages}
          mayDiscount={mayDiscount}
          discount={sale.discount}
          onDiscount={sale.setDiscount}
          subtotal={sale.subtotal}
          payable={sale.payable}
          onBack={() => sale.setStep(1)}
          onNext={sale.toPayment}
        />
      )}

      {step === 3 && <PayStep payable={sale.payable} method={sale.method} onMethod={sale.setMethod} busy={sale.paying} onPay={() => void sale.pay()} onBack={() => sale.setStep(2)} held={sale.checkoutState} onRetry={sale.retryCheckout} />}

      {step === 4 && <SignStep pad={sale.pad} onSkip={sale.skipSignature} onConfirm={() => void sale.confirmSignature()} held={sale.signatureState} onRetry={sale.retrySignature} />}

      {/* Mounted only while open: the phone styles keep a closed dialog's wrap over the page. */}
      {picker.open && (
        <CustomerPicker
          open={picker.open}
          customers={sale.customers}
          total={sale.customerTotal}
          choice={sale.choice}
          showPhone={showPhone}
          search={picker.search}
          page={picker.page}
          onSearch={picker.setSearch}
          onPage={(p) => void picker.turn(p)}
          onChoose={sale.choose}
          onClose={picker.hide}
        />
      )}
      {sale.sheet && <ReceiptSheet data={sale.sheet} onClose={sale.closeSheet} />}
    </div>
  );
}
