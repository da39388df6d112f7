// Texts the network sections derive from backend answers: the host and port
// shown for the system proxy, the verdict of a speed warning and the colour
// of a latency badge.

/** Host and port of the system proxy's server text, for display only. */
export function systemProxyAddress(server: string | null | undefined): { host: string; port: string } {
  if (!server) return { host: '', port: '' };
  const chosen = server.includes('=') ? schemePart(server) || server : server;
  const [host, port = ''] = chosen.split(':');
  return { host, port };
}

// Windows-style lists read "http=host:port;https=host:port"; the http or
// https entry that comes first wins, else the first entry.
function schemePart(server: string): string {
  const parts = server.split(';');
  const part = parts.find((p) => p.startsWith('https=') || p.startsWith('http=')) ?? parts[0];
  return part.split('=')[1] ?? '';
}

const VERDICTS: [string, string][] = [
  ['太慢', 'settings.speedTooSlow'],
  ['速度正常', 'settings.speedNormal'],
  ['速度很快', 'settings.speedFast'],
  ['速度极快', 'settings.speedVeryFast'],
];

/** The speed warning in the interface language, e.g. "Very Fast (12.5 MB/s)". */
export function speedVerdict(warning: string, t: (key: string) => string): string {
  const speed = /\(\s*([\d.]+)\s*MB\/s\)/.exec(warning)?.[1] ?? '';
  const verdict = VERDICTS.find(([word]) => warning.includes(word));
  // A warning the backend words differently is better shown as it reads.
  return verdict ? `${t(verdict[1])} (${speed} MB/s)` : warning;
}

export type SpeedIcon = 'warning' | 'star' | 'thumbsUp' | 'check';

export function speedIcon(warning: string): SpeedIcon {
  if (warning.includes('太慢')) return 'warning';
  if (warning.includes('极快')) return 'star';
  if (warning.includes('很快')) return 'thumbsUp';
  return 'check';
}

export type LatencyColour = 'green' | 'yellow' | 'red';

export function latencyColour(ms: number): LatencyColour {
  if (ms < 200) return 'green';
  if (ms < 500) return 'yellow';
  return 'red';
}

/** The last-sync time as 2024/03/05 09:07, in the Chinese form whatever the language. */
export function syncTimeText(ms: number): string {
  return new Date(ms).toLocaleString('zh-CN', { year: 'numeric', month: '2-digit', day: '2-digit', hour: '2-digit', minute: '2-digit', hour12: false });
}
