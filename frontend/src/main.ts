import { createApp } from 'vue';
import App from './App.vue';
import { i18n } from './i18n';
import { createAppRouter } from './router';
import { registerDocumentGuards } from './services/documentGuards';
import { initTheme } from './services/theme';
import './styles/main.css';

const app = createApp(App);
app.use(createAppRouter());
app.use(i18n);
initTheme();
app.mount('#app');
registerDocumentGuards();
