// Routes change the address path (no hash): a reload at /versions asks the
// shell for that path, which answers with the loader page again.
import { createRouter, createWebHistory, type RouteRecordRaw } from 'vue-router';
import PageTitle from './pages/PageTitle.vue';

function page(path: string, name: string, titleKey: string): RouteRecordRaw {
  return { path, name, component: PageTitle, props: { titleKey } };
}

export const routes: RouteRecordRaw[] = [
  page('/', 'Home', 'nav.quickStart'),
  page('/bell', 'Bell', 'nav.bellOptions'),
  { path: '/versions', name: 'Versions', component: () => import('./pages/Versions/VersionsPage.vue') },
  page('/extensions', 'Extensions', 'nav.extensionManagement'),
  page('/tools', 'Tools', 'nav.smallTools'),
  page('/resources', 'Resources', 'nav.resourceManagement'),
  page('/console', 'Console', 'nav.console'),
  page('/settings', 'Settings', 'nav.settings'),
];

export function createAppRouter() {
  return createRouter({ history: createWebHistory(), routes });
}
