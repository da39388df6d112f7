// The tabs of the Settings page, in the order of the tab bar. A new tab is
// one component and one entry here.
import type { Component } from 'vue';
import GeneralTab from './GeneralTab.vue';

export interface SettingsTab {
  id: string;
  labelKey: string;
  component: Component;
}

export const settingsTabs: readonly SettingsTab[] = [{ id: 'general', labelKey: 'settings.general', component: GeneralTab }];
