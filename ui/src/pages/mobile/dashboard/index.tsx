import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileDashboard() {
  return <PagePlaceholder label="首页" />;
}
