import { Component, type ErrorInfo, type ReactNode } from 'react';
import { commandErrorText, errorStack } from './reply';

interface State {
  hasError: boolean;
  error: unknown;
}

/** The panel's text: the error's own text, then its stack. */
const errorText = (error: unknown): string => `${commandErrorText(error) || String(error)}\n${errorStack(error)}`;

/** Shows the error panel once a page throws while rendering (or fails to load). */
export class PageErrorBoundary extends Component<{ children?: ReactNode }, State> {
  state: State = { hasError: false, error: undefined };

  static getDerivedStateFromError(error: unknown): State {
    return { hasError: true, error };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error('Page error:', error, info.componentStack);
  }

  render(): ReactNode {
    if (!this.state.hasError) return this.props.children;
    return (
      <div className="page-error" style={{ padding: 40, textAlign: 'center' }}>
        <h3>页面加载出错</h3>
        <pre
          style={{
            background: '#f5f5f5',
            padding: 16,
            borderRadius: 8,
            textAlign: 'left',
            fontSize: 12,
            overflow: 'auto',
            maxHeight: 400,
            whiteSpace: 'pre-wrap',
          }}
        >
          {errorText(this.state.error)}
        </pre>
        <button type="button" style={{ marginTop: 16, padding: '8px 24px', cursor: 'pointer' }} onClick={() => window.location.reload()}>
          刷新页面
        </button>
      </div>
    );
  }
}
