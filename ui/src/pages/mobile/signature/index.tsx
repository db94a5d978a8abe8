import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileSignature() {
  return <PagePlaceholder label="客户签字" />;
}
