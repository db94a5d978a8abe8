import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileAppointments() {
  return <PagePlaceholder label="预约管理" />;
}
