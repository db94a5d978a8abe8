import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileProfile() {
  return <PagePlaceholder label="我的" />;
}
