// Routes change the address path (no hash): a reload at /versions asks the
// shell for that path, which answers with the loader page again.
import { createRouter, createWebHistory } from 'vue-router';
import HomePage from './pages/HomePage.vue';

export const routes = [{ path: '/', name: 'Home', component: HomePage }];

export const router = createRouter({
  history: createWebHistory(),
  routes,
});
