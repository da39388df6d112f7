// Routes change the address path (no hash): a reload at /versions asks the
// shell for that path, which answers with the loader page again.
import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router';
import ConsolePage from './pages/Console/ConsolePage.vue';
import HomePage from './pages/Home/HomePage.vue';
import ResourcesPage from './pages/Resources/ResourcesPage.vue';
import SettingsPage from './pages/Settings/SettingsPage.vue';
import ToolsPage from './pages/Tools/ToolsPage.vue';
import VersionsPage from './pages/Versions/VersionsPage.vue';

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Home', component: HomePage },
  { path: '/bell', name: 'Bell', component: () => import('./pages/Bell/BellPage.vue') },
  { path: '/versions', name: 'Versions', component: VersionsPage },
  { path: '/extensions', name: 'Extensions', component: () => import('./pages/Extensions/ExtensionsPage.vue') },
  { path: '/tools', name: 'Tools', component: ToolsPage },
  { path: '/resources', name: 'Resources', component: ResourcesPage },
  { path: '/console', name: 'Console', component: ConsolePage },
  { path: '/settings', name: 'Settings', component: SettingsPage },
];

export function createAppRouter() {
  return createRouter({ history: createWebHistory(), routes });
}
