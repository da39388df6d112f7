// The network link dialog's choices, kept apart from the component so they
// can be checked without a page: which adapters to offer and pick, what the
// links read and how the availability check's numbers are shown.
import type { AvailabilityProgress, InterfaceInfo } from '@/bridge/records';

export interface ShownAdapter {
  label: string;
  name: string;
  desc: string | null;
  alias: string | null;
  is_up: boolean;
  is_virtual: boolean;
  is_virtual_name: boolean;
  ipv4: string[];
  ipv6: string[];
}

/** Adapters with an address (or the "default" one), in the backend's order. */
export function shownAdapters(interfaces: unknown, labelPrefix: string): ShownAdapter[] {
  if (!Array.isArray(interfaces)) return [];
  return (interfaces as Partial<InterfaceInfo>[])
    .filter((i) => (i.ipv4?.length ?? 0) > 0 || (i.ipv6?.length ?? 0) > 0 || i.name === 'default')
    .map((i, index) => {
      const name = (i.name ?? '').trim() || `IF-${index + 1}`;
      const lower = name.toLowerCase();
      return {
        label: `${labelPrefix} ${index + 1}`,
        name,
        desc: i.desc ?? null,
        alias: i.alias ?? null,
        is_up: i.is_up ?? true,
        is_virtual: i.is_virtual ?? false,
        is_virtual_name: lower.includes('虚拟') || lower.includes('virtual'),
        ipv4: i.ipv4 ?? [],
        ipv6: i.ipv6 ?? [],
      };
    });
}

/** A real, up adapter with IPv4 first, then one with IPv6, else the first. */
export function preferredAdapter(adapters: ShownAdapter[]): number {
  const real = (a: ShownAdapter) => !a.is_virtual && a.is_up && !a.is_virtual_name;
  const withV4 = adapters.findIndex((a) => real(a) && a.ipv4.length > 0);
  if (withV4 >= 0) return withV4;
  const withV6 = adapters.findIndex((a) => real(a) && a.ipv6.length > 0);
  return withV6 >= 0 ? withV6 : 0;
}

export function bracketed(ipv6: string): string {
  return ipv6 && !ipv6.startsWith('[') ? `[${ipv6}]` : ipv6;
}

export function unbracketed(ipv6: string): string {
  return ipv6.replace(/^\[/, '').replace(/\]$/, '');
}

export function linkOf(address: string, port: number): string {
  return address ? `http://${address}:${port}` : '';
}

/** The drop-down entry: only the families the adapter has. */
export function adapterEntry(a: ShownAdapter, unavailable: string): string {
  const parts: string[] = [];
  if (a.ipv4[0]) parts.push(`IPv4: ${a.ipv4[0]}`);
  if (a.ipv6[0]) parts.push(`IPv6: ${a.ipv6[0]}`);
  return parts.length ? parts.join(' ｜ ') : unavailable;
}

export function timeoutPercent(total: number, timeout: number): number {
  return total > 0 ? Math.round((timeout / total) * 100) : 0;
}

export type RateTone = 'good' | 'fair' | 'poor';

export function rateTone(total: number, timeout: number): RateTone {
  const share = total > 0 ? timeout / total : 0;
  return share <= 0.1 ? 'good' : share <= 0.3 ? 'fair' : 'poor';
}

export type ProgressEvent = Omit<AvailabilityProgress, 'phase'> & {
  phase: AvailabilityProgress['phase'] | 'timeout' | 'error';
  message?: string;
};

// The check is run from China-only measuring nodes; its texts exist in Chinese only.
export function progressText(e: ProgressEvent): string {
  switch (e.phase) {
    case 'start':
      return `正在打开 ${e.proto} 检测页面... (${e.ip ?? ''})`;
    case 'injecting':
      return `${e.proto} 检测中，正在注入脚本...`;
    case 'waiting':
      return `${e.proto} 检测中，等待 itdog 节点返回数据...`;
    case 'done': {
      const total = e.total ?? 0;
      const p = timeoutPercent(total, e.timeout ?? 0);
      return p === 0 && total > 0
        ? `${e.proto} 检测完成：${total} 个节点，可用率 100%`
        : `${e.proto} 检测完成：${total} 个节点，超时率 ${p}%`;
    }
    case 'timeout':
      return `${e.proto} 检测超时，未获取到数据`;
    case 'error':
      return `${e.proto} 检测出错：${e.message || '未知错误'}`;
  }
}

export function waitedText(proto: string, seconds: number): string {
  return `${proto} 检测中... (已等待 ${seconds}s，约需 10s)`;
}
