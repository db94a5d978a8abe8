import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function AiPage() {
  return <PagePlaceholder label="AI 智能体" />;
}
