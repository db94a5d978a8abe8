import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileAi() {
  return <PagePlaceholder label="AI" />;
}
