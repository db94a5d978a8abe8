import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileAnalytics() {
  return <PagePlaceholder label="数据统计" />;
}
