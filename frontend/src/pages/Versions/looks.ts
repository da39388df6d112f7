// The page's small coloured pieces in both themes, kept in one place so the
// cards and both lists draw a badge or a tile the same way.
const BADGE = 'rounded-full px-2 py-0.5 text-[11px] font-medium';

export const badge = {
  blue: `${BADGE} bg-blue-100 text-blue-700 dark:bg-blue-900/50 dark:text-blue-300`,
  emerald: `${BADGE} bg-emerald-100 text-emerald-700 dark:bg-emerald-900/50 dark:text-emerald-300`,
  violet: `${BADGE} bg-violet-100 text-violet-700 dark:bg-violet-900/50 dark:text-violet-300`,
  amber: `${BADGE} bg-amber-100 text-amber-700 dark:bg-amber-900/50 dark:text-amber-300`,
};

const TILE = 'flex h-10 w-10 shrink-0 items-center justify-center rounded-xl';

export const tile = {
  blue: `${TILE} bg-blue-100 text-blue-600 dark:bg-blue-900/50 dark:text-blue-300`,
  violet: `${TILE} bg-violet-100 text-violet-600 dark:bg-violet-900/50 dark:text-violet-300`,
};

/** The solid action buttons of the rows; a disabled one greys out in either theme. */
const ACTION = 'flex shrink-0 items-center gap-1 rounded-lg px-3 py-1.5 text-xs font-medium text-white';

export const action = {
  primary: `${ACTION} bg-blue-500 hover:bg-blue-600 disabled:bg-slate-300 dark:disabled:bg-slate-600`,
  warning: `${ACTION} bg-amber-500 hover:bg-amber-600`,
};

/** The header's icon buttons and the quiet outlined buttons. */
export const iconButton = 'rounded-lg p-2 text-slate-500 hover:bg-slate-100 dark:hover:bg-slate-700';
export const outline =
  'flex shrink-0 items-center gap-1 rounded-lg border border-slate-200 px-3 py-1.5 text-xs text-slate-600 hover:bg-slate-50 dark:hover:bg-slate-700';
