// The launcher's own update: ask, download and install through the shell,
// stop the server, restart. Its texts are fixed Chinese texts in both
// interface languages.
import { stopMossbell } from '@/bridge/commands';
import { errorText } from '@/bridge/core';
import { ask, message } from '@/bridge/dialog';
import { relaunch } from '@/bridge/process';
import { check, downloadAndInstall, type DownloadProgress } from '@/bridge/updater';
import { STORAGE_KEYS, readText, writeText } from '@/stores/storage';

const STOP_WAIT_MS = 2000;

export function updatePromptText(version: string, notes: string | null | undefined): string {
  const notesBlock = notes ? `\n\n更新说明:\n${notes}` : '';
  return `发现新版本：${version}${notesBlock}\n\n是否立即更新？`;
}

function logProgress(): (progress: DownloadProgress) => void {
  let started = false;
  return ({ downloaded, total }) => {
    if (!started) {
      started = true;
      console.info('开始下载新版本，文件大小：', total);
    }
    console.info(`下载进度：${downloaded}/${total}`);
  };
}

async function stopServerBeforeRestart(): Promise<void> {
  try {
    await stopMossbell();
  } catch (error) {
    console.error('Failed to stop bell process before restart:', error);
    return;
  }
  await new Promise((resolve) => setTimeout(resolve, STOP_WAIT_MS));
}

async function runUpdate(manual: boolean): Promise<void> {
  const update = await check();
  if (!update) {
    if (manual) await message('当前已经是最新版本，无需更新。', { title: '检查更新', kind: 'info' });
    console.info('未发现新版本');
    return;
  }
  if (!manual && readText(STORAGE_KEYS.ignoreUpdateVersion) === update.version) {
    console.info(`已忽略版本 ${update.version} 的自动更新提醒`);
    return;
  }
  const accepted = await ask(updatePromptText(update.version, update.notes), {
    title: manual ? '检查更新' : '有新版本可用',
    kind: 'info',
    okLabel: '更新并重启',
    cancelLabel: manual ? '取消' : '本版本不再提醒',
  });
  if (!accepted) {
    if (!manual) writeText(STORAGE_KEYS.ignoreUpdateVersion, update.version);
    return;
  }
  await downloadAndInstall(logProgress());
  console.info('更新包下载并安装完成');
  await message('更新完成，应用即将重启', { title: '成功', kind: 'info' });
  await stopServerBeforeRestart();
  await relaunch();
}

export async function checkForUpdate(manual: boolean): Promise<void> {
  try {
    await runUpdate(manual);
  } catch (error) {
    console.error('更新检查失败:', error);
    if (manual) {
      await message(`检查更新失败：${errorText(error)}`, { title: '错误', kind: 'error' }).catch(() => {});
    }
  }
}
