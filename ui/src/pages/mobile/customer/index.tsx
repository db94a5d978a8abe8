import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileCustomers() {
  return <PagePlaceholder label="客户管理" />;
}
