// Toasts in the bottom-right corner (the host is `ToastHost`): at most three
// visible, four seconds each unless the caller says otherwise.
import { toast as sonner } from 'vue-sonner';

export const TOAST_DURATION_MS = 4000;

type Show = (text: string, duration?: number) => void;

function kind(show: (text: string, options: { duration: number }) => unknown): Show {
  return (text, duration = TOAST_DURATION_MS) => {
    show(text, { duration });
  };
}

export const toast = {
  success: kind(sonner.success),
  error: kind(sonner.error),
  warning: kind(sonner.warning),
  info: kind(sonner.info),
};
