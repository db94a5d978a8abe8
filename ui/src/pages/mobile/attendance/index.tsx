import { PagePlaceholder } from '@/shell/PagePlaceholder';

// Placeholder until this page's own work lands.
export default function MobileAttendance() {
  return <PagePlaceholder label="考勤打卡" />;
}
