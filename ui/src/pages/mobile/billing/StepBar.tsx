// The phone cashier's four steps, those reached in the accent colour.
import { CheckOutlined } from '@ant-design/icons';
import { useBeautyColors } from '@/shell/themeStore';

const STEP_TITLES = ['选择项目', '确认订单', '支付结账', '客户签字'];

export function StepBar({ step }: { step: number }) {
  const colors = useBeautyColors();
  const accent = colors.roseGold;
  return (
    <div className="billing-steps" style={{ display: 'flex', alignItems: 'center', justifyContent: 'center', marginBottom: 14 }}>
      {STEP_TITLES.map((title, i) => {
        const n = i + 1;
        const reached = n <= step;
        return (
          <div key={title} style={{ display: 'flex', alignItems: 'center' }}>
            <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', width: 60 }}>
              <div
                className={n === step ? 'step-current' : undefined}
                style={{ width: 26, height: 26, borderRadius: 13, display: 'flex', alignItems: 'center', justifyContent: 'center', fontSize: 13, color: reached ? '#fff' : colors.secondaryText, background: reached ? accent : colors.lightBg }}
              >
                {n < step ? <CheckOutlined /> : n}
              </div>
              <div style={{ fontSize: 11, marginTop: 4, color: reached ? accent : colors.secondaryText }}>{title}</div>
            </div>
            {n < 4 && <div style={{ width: 14, height: 2, background: n < step ? accent : colors.borderColor, marginBottom: 16 }} />}
          </div>
        );
      })}
    </div>
  );
}
