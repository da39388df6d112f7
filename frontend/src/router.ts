// Routes change the address path (no hash): a reload at /versions asks the
// shell for that path, which answers with the loader page again.
import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router';
import HomePage from './pages/Home/HomePage.vue';
import PageTitle from './pages/PageTitle.vue';
import ResourcesPage from './pages/Resources/ResourcesPage.vue';
import SettingsPage from './pages/Settings/SettingsPage.vue';

function page(path: string, name: string, titleKey: string): RouteRecordRaw {
  return { path, name, component: PageTitle, props: { titleKey } };
}

export const routes: RouteRecordRaw[] = [
  { path: '/', name: 'Home', component: HomePage },
  { path: '/bell', name: 'Bell', component: () => import('./pages/Bell/BellPage.vue') },
  page('/versions', 'Versions', 'nav.versionManagement'),
  page('/extensions', 'Extensions', 'nav.extensionManagement'),
  page('/tools', 'Tools', 'nav.smallTools'),
  { path: '/resources', name: 'Resources', component: ResourcesPage },
  page('/console', 'Console', 'nav.console'),
  { path: '/settings', name: 'Settings', component: SettingsPage },
];

export function createAppRouter() {
  return createRouter({ history: createWebHistory(), routes });
}
