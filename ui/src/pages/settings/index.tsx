import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function SettingsPage() {
  return <PagePlaceholder label="系统设置" />;
}
