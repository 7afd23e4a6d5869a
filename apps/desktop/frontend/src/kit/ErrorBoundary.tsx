import { Component, type ReactNode } from 'react';

export interface ErrorBoundaryProps {
  fallback: ReactNode;
  // Console text naming the failed action, written with the error.
  logText: string;
  children: ReactNode;
}

/** Shows the fallback in place of children that failed to render. */
export class ErrorBoundary extends Component<ErrorBoundaryProps, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(error: unknown) {
    console.error(this.props.logText, error);
  }

  render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
