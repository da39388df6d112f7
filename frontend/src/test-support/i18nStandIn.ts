// The few catalogue entries the unit tests read, in the shape the real
// catalogue module exports (an `i18n` instance and `setLanguage`).
import { createI18n } from 'vue-i18n';

const zh = {
  common: { warning: '警告', cancel: '取消', confirm: '确认' },
  home: {
    notInstalled: '未安装',
    bellIsRunningCloseApp: '铃苑目前正在运行中，关闭启动器将同时终止铃苑进程。确定要关闭吗？',
    confirmClose: '确认退出',
  },
  console: {
    nodeVersionInsufficient: '当前系统 Node.js 版本 ({current}) 不满足要求（需要 {required}+），正在自动切换内置 Node 并下载安装...',
    initializing: '正在初始化铃苑环境...',
    startSent: '启动命令已发送，等待铃苑服务就绪...',
    startError: '启动失败: {error}',
    stopping: '正在停止铃苑服务...',
    stopError: '停止失败: {error}',
    processAbnormalExit: '进程异常退出',
    processExited: '进程已退出',
    missingDepDetected: '检测到运行时缺失包：{packages}，正在自动修复...',
    missingDepRepairFailed: '缺失包修复失败：{error}',
    missingDepRepaired: '缺失包已修复，正在自动重启铃苑...',
  },
  oneClick: { gitDetecting: '正在检测并安装 MinGit 环境...' },
};

export const i18n = createI18n({
  legacy: false,
  locale: 'zh-CN',
  fallbackLocale: 'zh-CN',
  messages: { 'zh-CN': zh, 'en-US': {} },
  missingWarn: false,
  fallbackWarn: false,
});

export function setLanguage(lang: string): void {
  i18n.global.locale.value = lang === 'en-US' ? 'en-US' : 'zh-CN';
}
