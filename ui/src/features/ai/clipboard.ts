// Copying an AI text to the clipboard, with its toast.
import { App as KitApp } from 'antd';

// Phones open the pages over plain http, where navigator.clipboard is missing: a hidden text
// area and the copy command stand in.
function copyWithTextArea(text: string): boolean {
  if (typeof document === 'undefined') return false;
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.opacity = '0';
  area.style.left = '-9999px';
  document.body.appendChild(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand('copy');
  } catch {
    done = false;
  }
  area.remove();
  return done;
}

/** Copies the text; false when neither the clipboard nor the fallback could. */
export async function copyText(text: string): Promise<boolean> {
  const clipboard = typeof navigator === 'undefined' ? undefined : navigator.clipboard;
  if (clipboard && typeof clipboard.writeText === 'function') {
    try {
      await clipboard.writeText(text);
      return true;
    } catch {
      // refused (no focus, no permission): try the fallback
    }
  }
  return copyWithTextArea(text);
}

/**
 * copyText with its toast: "已复制到剪贴板" (or the given text) when done, "复制失败" when neither
 * the clipboard nor the fallback could. Resolves to whether it copied.
 */
export function useCopy(done = '已复制到剪贴板') {
  const { message } = KitApp.useApp();
  return async (text: string): Promise<boolean> => {
    const ok = await copyText(text);
    if (ok) message.success(done);
    else message.error('复制失败');
    return ok;
  };
}
