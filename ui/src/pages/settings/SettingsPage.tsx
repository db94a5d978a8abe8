import { lazy, Suspense, useState, type ComponentType, type ReactNode } from 'react';
import { useSearchParams } from 'react-router-dom';
import { Tabs } from 'antd';
import {
  AppstoreOutlined,
  CloudUploadOutlined,
  CreditCardOutlined,
  CrownOutlined,
  FileTextOutlined,
  FormatPainterOutlined,
  MessageOutlined,
  MobileOutlined,
  PrinterOutlined,
  SafetyCertificateOutlined,
  ShopOutlined,
  TagOutlined,
  TeamOutlined,
  UserOutlined,
} from '@ant-design/icons';
import { PageLoadingFallback } from '@/shell/guards';
import { useBeautyColors } from '@/shell/themeStore';
import { StoreInfoTab } from './StoreInfoTab';

// The first tab comes with the page; every other tab loads when it is first opened.
const lazyTab = <M,>(load: () => Promise<M>, pick: (m: M) => ComponentType) => lazy(() => load().then((m) => ({ default: pick(m) })));
const BackupTab = lazyTab(() => import('./BackupTab'), (m) => m.BackupTab);
const CouponsTab = lazyTab(() => import('./CouponsTab'), (m) => m.CouponsTab);
const EmployeesTab = lazyTab(() => import('./employees/EmployeesTab'), (m) => m.EmployeesTab);
const FeedbackTab = lazyTab(() => import('./FeedbackTab'), (m) => m.FeedbackTab);
const MemberLevelTab = lazyTab(() => import('./MemberLevelTab'), (m) => m.MemberLevelTab);
const MobileAccessTab = lazyTab(() => import('./MobileAccessTab'), (m) => m.MobileAccessTab);
const OperationLogTab = lazyTab(() => import('./OperationLogTab'), (m) => m.OperationLogTab);
const PackagesTab = lazyTab(() => import('./PackagesTab'), (m) => m.PackagesTab);
const PrinterTab = lazyTab(() => import('./PrinterTab'), (m) => m.PrinterTab);
const RolesTab = lazyTab(() => import('./RolesTab'), (m) => m.RolesTab);
const ServicesTab = lazyTab(() => import('./services/ServicesTab'), (m) => m.ServicesTab);
const SystemInfoTab = lazyTab(() => import('./SystemInfoTab'), (m) => m.SystemInfoTab);
const ThemeTab = lazyTab(() => import('@/shell/ThemeSettingsTab'), (m) => m.ThemeTab);

interface TabDef {
  key: string;
  title: string;
  icon: ReactNode;
  Content: ComponentType;
  /** The staff tab fills the whole tab area. */
  fill?: boolean;
}

export const SETTINGS_TABS: readonly TabDef[] = [
  { key: 'storeInfo', title: '门店信息', icon: <ShopOutlined />, Content: StoreInfoTab },
  { key: 'services', title: '服务项目管理', icon: <AppstoreOutlined />, Content: ServicesTab },
  { key: 'packages', title: '套餐卡管理', icon: <CreditCardOutlined />, Content: PackagesTab },
  { key: 'coupons', title: '优惠券管理', icon: <TagOutlined />, Content: CouponsTab },
  { key: 'memberLevel', title: '会员等级', icon: <CrownOutlined />, Content: MemberLevelTab },
  { key: 'employee', title: '员工管理', icon: <UserOutlined />, Content: EmployeesTab, fill: true },
  { key: 'roles', title: '权限管理', icon: <TeamOutlined />, Content: RolesTab },
  { key: 'printer', title: '打印机设置', icon: <PrinterOutlined />, Content: PrinterTab },
  { key: 'backup', title: '数据备份', icon: <CloudUploadOutlined />, Content: BackupTab },
  { key: 'mobileAccess', title: '移动端管理', icon: <MobileOutlined />, Content: MobileAccessTab },
  { key: 'theme', title: '主题外观', icon: <FormatPainterOutlined />, Content: ThemeTab },
  { key: 'logs', title: '操作日志', icon: <FileTextOutlined />, Content: OperationLogTab },
  { key: 'license', title: '系统信息', icon: <SafetyCertificateOutlined />, Content: SystemInfoTab },
  { key: 'feedback', title: '建议反馈', icon: <MessageOutlined />, Content: FeedbackTab },
];

/** The settings frame: fourteen tabs on the left, each created on first view and then kept. */
export function SettingsPage() {
  const colors = useBeautyColors();
  // A link may name the tab to open (?tab=license for the AI switch).
  const [params] = useSearchParams();
  const [activeKey, setActiveKey] = useState(() => {
    const asked = params.get('tab');
    return SETTINGS_TABS.some((t) => t.key === asked) ? (asked as string) : 'storeInfo';
  });

  return (
    <div className="settings-page">
      <div style={{ marginBottom: 20 }}>
        <h3 style={{ color: colors.darkText, margin: 0 }}>系统设置</h3>
        <div style={{ color: colors.secondaryText, fontSize: 14 }}>管理门店信息、服务项目、会员体系及系统配置</div>
      </div>
      <Tabs
        className="settings-tabs"
        tabPlacement="start"
        activeKey={activeKey}
        onChange={setActiveKey}
        tabBarGutter={4}
        tabBarStyle={{ minWidth: 160, marginRight: 24 }}
        style={{
          background: colors.surface,
          borderRadius: 16,
          padding: '20px 24px',
          boxShadow: colors.shadowCard,
          minHeight: 600,
        }}
        items={SETTINGS_TABS.map(({ key, title, icon, Content, fill }) => ({
          key,
          label: (
            <span data-tab-key={key} style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}>
              {icon}
              {title}
            </span>
          ),
          children: (
            <Suspense fallback={<PageLoadingFallback />}>
              {fill ? (
                <div style={{ margin: '-16px -24px' }}>
                  <Content />
                </div>
              ) : (
                <Content />
              )}
            </Suspense>
          ),
        }))}
      />
    </div>
  );
}
