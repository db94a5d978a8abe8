import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileInventory() {
  return <PagePlaceholder label="进销存管理" />;
}
