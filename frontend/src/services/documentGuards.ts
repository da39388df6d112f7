// The launcher is an application, not a web page: no context menu, and the
// browser's developer and view-source keys do nothing.

function isDeveloperKey(e: KeyboardEvent): boolean {
  const key = e.key.toLowerCase();
  if (key === 'f12') return true;
  if (e.ctrlKey && e.shiftKey && (key === 'i' || key === 'j')) return true;
  if (e.ctrlKey && !e.shiftKey && key === 'u') return true;
  return e.metaKey && e.altKey && (key === 'i' || key === 'j' || key === 'u');
}

export function registerDocumentGuards(): void {
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  document.addEventListener('keydown', (e) => {
    if (isDeveloperKey(e)) e.preventDefault();
  });
}
