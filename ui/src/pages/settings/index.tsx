import { SettingsErrorBoundary } from './SettingsErrorBoundary';
import { SettingsPage } from './SettingsPage';

export default function SettingsRoute() {
  return (
    <SettingsErrorBoundary>
      <SettingsPage />
    </SettingsErrorBoundary>
  );
}
