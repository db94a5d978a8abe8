import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileBilling() {
  return <PagePlaceholder label="收银结账" />;
}
