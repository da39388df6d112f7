// Entry of the plain script the browser tests inject before the page loads:
// the world overrides come from `window.__FAKE_WORLD__`, and the tests reach
// the fake as `window.__fake`.
import { installFakeBridge, type FakeBridge, type FakeWorld } from './fakeBridge';

declare global {
  interface Window {
    __FAKE_WORLD__?: Partial<FakeWorld>;
    __fake?: FakeBridge;
  }
}

window.__fake = installFakeBridge(window, window.__FAKE_WORLD__ ?? {});
