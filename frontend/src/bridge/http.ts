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
