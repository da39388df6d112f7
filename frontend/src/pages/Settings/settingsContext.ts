// What the page hands its tabs and sections: one settings form, the runtime
// tools and the machine facts, built anew on every visit.
import { inject, provide, type InjectionKey } from 'vue';
import type { RuntimeTools } from './runtimeTools';
import type { SettingsFormController } from './settingsForm';
import type { createElevation, createProcessorCount } from './systemFacts';

export interface SettingsContext {
  settings: SettingsFormController;
  tools: RuntimeTools;
  processors: ReturnType<typeof createProcessorCount>;
  elevation: ReturnType<typeof createElevation>;
}

const key: InjectionKey<SettingsContext> = Symbol('settings page');

export function provideSettingsContext(context: SettingsContext): void {
  provide(key, context);
}

export function useSettingsContext(): SettingsContext {
  const context = inject(key);
  if (!context) throw new Error('a Settings section outside the Settings page');
  return context;
}
