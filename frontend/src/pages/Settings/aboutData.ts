// Facts about the launcher, fixed at build time: its names, version,
// description, repositories, the Tools page's links and the credits.
import logo from '../../../../desktop/icons/logo.svg?inline';
import { toolLinks } from '../Tools/toolLinks';

export interface CreditItem {
  name: string;
  version: string;
  url: string;
  /** The description is `settings.creditsItems.<key>`. */
  key: string;
}

export interface CreditCategory {
  name: string;
  items: CreditItem[];
}

const credits: CreditCategory[] = [
  {
    name: '框架 / Frameworks',
    items: [
      { name: 'WebKitGTK', version: '2.50', url: 'https://webkitgtk.org/', key: 'webkitgtk' },
      { name: 'Vue', version: '3.5', url: 'https://vuejs.org/', key: 'vue' },
      { name: 'C++', version: '23', url: 'https://isocpp.org/', key: 'cpp' },
    ],
  },
  {
    name: '前端依赖 / Frontend',
    items: [
      { name: 'Tailwind CSS', version: '4.3', url: 'https://tailwindcss.com/', key: 'tailwindcss' },
      { name: 'Vue I18n', version: '11.4', url: 'https://vue-i18n.intlify.dev/', key: 'vueI18n' },
      { name: 'Vue Router', version: '4.6', url: 'https://router.vuejs.org/', key: 'vueRouter' },
      { name: 'Lucide', version: '1.0', url: 'https://lucide.dev/', key: 'lucide' },
      { name: 'Simple Icons', version: '', url: 'https://simpleicons.org/', key: 'simpleIcons' },
      { name: 'QRCode', version: '', url: 'https://www.npmjs.com/package/qrcode', key: 'qrcode' },
      { name: 'Vue Sonner', version: '2.0', url: 'https://vue-sonner.vercel.app/', key: 'vueSonner' },
      { name: 'daisyUI', version: '5.8', url: 'https://daisyui.com/', key: 'daisyui' },
    ],
  },
  {
    name: '后端依赖 / Backend',
    items: [
      { name: 'Asio', version: '1.22', url: 'https://think-async.com/Asio/', key: 'asio' },
      { name: 'libcurl', version: '7.88', url: 'https://curl.se/libcurl/', key: 'libcurl' },
      { name: 'nlohmann/json', version: '3.11', url: 'https://json.nlohmann.me/', key: 'nlohmannJson' },
      { name: 'libarchive', version: '3.6', url: 'https://libarchive.org/', key: 'libarchive' },
      { name: 'std::filesystem', version: '', url: 'https://en.cppreference.com/w/cpp/filesystem', key: 'stdFilesystem' },
      { name: 'asio::thread_pool', version: '', url: 'https://think-async.com/Asio/', key: 'asioThreadPool' },
      { name: 'liblzma', version: '5.4', url: 'https://tukaani.org/xz/', key: 'liblzma' },
      { name: 'Chromium', version: '', url: 'https://www.chromium.org/', key: 'chromium' },
      { name: 'GIO', version: '2.74', url: 'https://docs.gtk.org/gio/', key: 'gio' },
    ],
  },
  {
    name: '开发工具 / DevTools',
    items: [
      { name: 'Vite', version: '8.4', url: 'https://vite.dev/', key: 'vite' },
      { name: 'TypeScript', version: '5.9', url: 'https://www.typescriptlang.org/', key: 'typescript' },
      { name: 'clang-tidy', version: '', url: 'https://clang.llvm.org/extra/clang-tidy/', key: 'clangTidy' },
      { name: 'clang-format', version: '', url: 'https://clang.llvm.org/docs/ClangFormat.html', key: 'clangFormat' },
    ],
  },
  {
    name: '特别感谢 / Special Thanks',
    items: [
      { name: 'MossBell', version: '1.1x.x', url: 'https://mossbell.app/', key: 'mossbell' },
      { name: 'MossBell Community', version: '', url: 'https://github.com/mossbell/mossbell', key: 'mossbellCommunity' },
      { name: 'GitHub Proxy List', version: '', url: 'https://ghproxy-list.mossbell.app/', key: 'ghproxyList' },
      { name: 'ghfast.top', version: '', url: 'https://ghfast.top/', key: 'ghfast' },
    ],
  },
];

export const aboutData = {
  appName: '铃苑启动器GUI',
  appNameEn: 'MossBell Launcher GUI',
  appVersion: '1.0.8',
  appDescription:
    '铃苑启动器是专为 MossBell 打造的跨平台桌面客户端，通过图形界面完成 MossBell 的安装、启动、配置与扩展管理，无需使用命令行。',
  appDescriptionEn:
    'MossBell Launcher is a cross-platform desktop client made for MossBell: it installs, starts, configures and extends MossBell through a graphical interface, with no command line needed.',
  appIcon: logo,
  git: {
    github: 'https://github.com/mossbell/mossbell-launcher',
    gitee: 'https://gitee.com/mossbell/mossbell-launcher',
  },
  tools: toolLinks,
  ca: { categories: credits },
};
