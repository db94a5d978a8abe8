import { Component, type ErrorInfo, type ReactNode } from 'react';
import { commandErrorText, errorStack } from '@/shell/reply';

interface State {
  error: unknown;
  failed: boolean;
}

/** Replaces the whole settings page when the frame or any tab throws while rendering. */
export class SettingsErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { error: undefined, failed: false };

  static getDerivedStateFromError(error: unknown): State {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Settings page error:', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="settings-render-error" style={{ padding: 40, color: '#FF4D4F' }}>
        <h2>渲染错误</h2>
        <pre style={{ whiteSpace: 'pre-wrap', fontSize: 13 }}>{commandErrorText(this.state.error)}</pre>
        <pre style={{ whiteSpace: 'pre-wrap', fontSize: 12, color: '#999', marginTop: 12 }}>{errorStack(this.state.error)}</pre>
      </div>
    );
  }
}
