// The store the program refuses (damaged, not a store, from a newer program, gone beside its
// backups, in a folder or a file it cannot write): one state for every page, fed by the refusal any
// command answers and by the host's event of damage found while the window runs.
import { create } from 'zustand';

// Every command answers such a store one of these texts.
const REFUSALS = [
  '数据库文件已损坏，请从备份恢复：',
  '数据库文件不是有效的门店数据：',
  '数据库版本 ',
  '未找到数据库文件，但发现 ',
  '数据文件夹无法写入（只读或无权限）：',
  '数据库文件无法写入（只读或无权限）：',
];

/** The refusal text when `text` is one, else null. */
export function storeRefusal(text: string): string | null {
  if (text.startsWith('数据库版本 ') && !text.endsWith('请升级程序')) return null;
  return REFUSALS.some((p) => text.startsWith(p)) ? text : null;
}

/** The refusal names a store whose file is gone while backups of it are there. */
export const isMissingStore = (text: string) => text.startsWith('未找到数据库文件，但发现 ');
/** The refusal names a damaged store (a restore then drops what was written after the backup). */
export const isDamagedStore = (text: string) => text.startsWith('数据库文件已损坏，请从备份恢复：');

/**
 * A failure that met a damaged page: the statement failed with SQLite's own words, and the
 * store is refused from then on, which the next command tells in the refusal's text.
 */
export const metDamage = (text: string) => text.includes('数据库文件损坏：');

interface RefusalState {
  refusal: string | null;
  setRefusal: (text: string | null) => void;
}

export const useStoreRefusalStore = create<RefusalState>((set) => ({
  refusal: null,
  setRefusal: (refusal) => set({ refusal }),
}));

/** Notes what a failed command answered: a refusal is kept for every page. */
export function noteCommandFailure(text: string): 'refused' | 'damage' | null {
  const refused = storeRefusal(text);
  if (refused) {
    if (useStoreRefusalStore.getState().refusal !== refused) useStoreRefusalStore.getState().setRefusal(refused);
    return 'refused';
  }
  return metDamage(text) ? 'damage' : null;
}
