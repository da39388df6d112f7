// Whether an extension's home page names a Git repository, which is what
// makes a Git repair of its folder possible. The backend knows the same
// hosts; the page offers its repair button for fewer of them than the
// install dialog's automatic repair expects, as the backend's own
// official-extension test does.

export const GIT_HOSTS = {
  github: 'github.com',
  gitee: 'gitee.com',
  gitcode: 'gitcode.com',
  gitlab: 'gitlab.com',
} as const;

type Host = keyof typeof GIT_HOSTS;

const REPAIR_BUTTON_HOSTS: readonly Host[] = ['github', 'gitee', 'gitlab'];
const AUTO_REPAIR_HOSTS: readonly Host[] = ['github', 'gitee', 'gitcode', 'gitlab'];

function namesRepository(homePage: string, hosts: readonly Host[]): boolean {
  const lower = homePage.toLowerCase();
  return hosts.some((host) => lower.includes(GIT_HOSTS[host])) || lower.endsWith('.git');
}

/** A home page worth a repair button: set, not the placeholder "None", a repository address. */
export function looksLikeRepository(homePage: string | null | undefined): boolean {
  if (!homePage || homePage === 'None') return false;
  return namesRepository(homePage, REPAIR_BUTTON_HOSTS);
}

/** The backend repairs an installed archive's Git data when this holds. */
export function wantsGitRepair(manifest: { auto_update?: boolean | null; homePage?: string | null }): boolean {
  if (manifest.auto_update === true) return true;
  return typeof manifest.homePage === 'string' && namesRepository(manifest.homePage, AUTO_REPAIR_HOSTS);
}
