import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function OnboardingPage() {
  return <PagePlaceholder label="开店向导" />;
}
