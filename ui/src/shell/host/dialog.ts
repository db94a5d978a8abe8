// The host's file dialogs for pages, loaded on demand only inside the desktop window.
import { invokeHost } from '../bridge';

/** The host's folder chooser: the chosen folder's path, or null when the user cancels. */
export async function chooseFolder(title: string): Promise<string | null> {
  const chosen = await invokeHost<string | string[] | null>('plugin:dialog|open', {
    options: { directory: true, multiple: false, title },
  });
  if (Array.isArray(chosen)) return chosen[0] ?? null;
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}
