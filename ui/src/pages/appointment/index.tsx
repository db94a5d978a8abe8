import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function AppointmentPage() {
  return <PagePlaceholder label="预约管理" />;
}
