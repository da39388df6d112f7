// HTTP through the desktop program, for addresses the page itself may not
// reach. The answer's body is text.
import { invoke } from './core';

export interface HttpRequest {
  method?: string;
  headers?: Record<string, string>;
  body?: string;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: string;
}

export function fetch(url: string, request: HttpRequest = {}): Promise<HttpResponse> {
  return invoke<HttpResponse>('plugin:http|fetch', { ...request, url });
}

export interface HttpBytesResponse {
  status: number;
  headers: Record<string, string>;
  bytes: Uint8Array<ArrayBuffer>;
}

/** A GET whose body is kept byte for byte (an image): the shell sends it as base64. */
export async function fetchBytes(url: string): Promise<HttpBytesResponse> {
  const response = await invoke<HttpResponse>('plugin:http|fetch', { url, responseType: 'binary' });
  const bytes = Uint8Array.from(atob(response.body), (c) => c.charCodeAt(0));
  return { status: response.status, headers: response.headers, bytes };
}
