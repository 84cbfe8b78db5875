// Keyboard focus for an overlay that the page behind must not take: focus moves into it when it
// opens, Tab and Shift+Tab go round its own controls, and focus goes back where it was when it
// closes. The page behind is made inert by its owner; this keeps the keyboard inside.

const focusableSelector = [
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'a[href]',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

/** Where Tab goes from position `at` (-1: from outside) among `count` controls, wrapping round. */
export function nextFocusIndex(count: number, at: number, backwards: boolean): number {
  if (at < 0) return backwards ? count - 1 : 0;
  return (at + (backwards ? count - 1 : 1)) % count;
}

/** The controls Tab reaches inside the container, in document order. */
export function focusableIn(container: ParentNode): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (element) => !element.closest('[inert]') && element.getClientRects().length > 0,
  );
}

export interface ModalFocusOptions {
  /** Which controls may take the focus at opening, the first of them does; any control when absent. */
  initial?: string;
  /** Where focus goes at closing when nothing had it at opening (a click on a button in WebKit does not focus it). */
  fallback?: () => HTMLElement | null;
  /**
   * The fallback first, whatever had the focus at opening: the settings screen hands the keyboard
   * to the name field, so the Enter that follows saves rather than pressing "Settings" again.
   */
  preferFallback?: boolean;
}

/** A Svelte action for an overlay's root element. */
export function modalFocus(container: HTMLElement, options: ModalFocusOptions = {}): { destroy(): void } {
  const active = document.activeElement;
  const returnTo = active instanceof HTMLElement && active !== document.body ? active : null;
  const controls = focusableIn(container);
  (controls.find((control) => !options.initial || control.matches(options.initial)) ?? controls[0])?.focus();

  const keepTabInside = (event: KeyboardEvent) => {
    if (event.key !== 'Tab') return;
    const controls = focusableIn(container);
    event.preventDefault();
    if (controls.length === 0) return;
    const at = controls.indexOf(document.activeElement as HTMLElement);
    controls[nextFocusIndex(controls.length, at, event.shiftKey)].focus();
  };
  // On the window, so a Tab pressed while nothing has the focus is kept inside too.
  window.addEventListener('keydown', keepTabInside, true);

  return {
    destroy() {
      window.removeEventListener('keydown', keepTabInside, true);
      // After the owner's update has run, which also takes `inert` off the page behind.
      queueMicrotask(() => {
        // With the fallback preferred the opener never gets the focus back: when the fallback is
        // not there (the photo is loading again), nothing has it and Enter belongs to the page.
        const target = options.preferFallback ? options.fallback?.() : returnTo?.isConnected ? returnTo : options.fallback?.();
        if (target?.isConnected) target.focus();
        else if (options.preferFallback && document.activeElement instanceof HTMLElement) document.activeElement.blur();
      });
    },
  };
}
