import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "./Button";
import { Notice } from "./containers";

type Props = { children: ReactNode; onReload?: () => void };

/**
 * Catches a screen that throws while drawing, so the window shows what went
 * wrong and a way out instead of going blank. The error itself is not shown:
 * it may carry vault text.
 */
export class ErrorBoundary extends Component<Props, { failed: boolean }> {
  state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  componentDidCatch(_error: unknown, _info: ErrorInfo) {
    // Nothing is logged from here: the page has no log of its own.
  }

  render() {
    if (!this.state.failed) return this.props.children;
    const reload = this.props.onReload ?? (() => window.location.reload());
    return (
      <div className="ts-page" role="alert">
        <Notice tone="danger">Algo deu errado ao mostrar esta tela. Recarregue a janela para continuar.</Notice>
        <Button type="button" onClick={reload}>
          Recarregar
        </Button>
      </div>
    );
  }
}
