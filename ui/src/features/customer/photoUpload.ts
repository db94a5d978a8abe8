// Storing a photo the user picked (desktop) or took (phone) as a customer photo, with the
// messages both pages show.
import { readAsDataUrl } from '@/lib/files';
import { callCommand } from '@/shell/bridge';
import { commandErrorText } from '@/shell/reply';

/** The largest photo the desktop command stores: 10 MiB of decoded bytes, the file's own size. */
export const PHOTO_LIMIT_BYTES = 10 * 1024 * 1024;
export const PHOTO_TOO_LARGE = '照片不能超过 10MB';

/** What a failed save says: why, when the command or the service told it. */
export function photoFailText(error: unknown): string {
  const why = error === undefined || error === null ? '' : commandErrorText(error).trim();
  return why ? `照片保存失败: ${why}` : '照片保存失败';
}

interface Toasts {
  success: (text: string) => unknown;
  warning: (text: string) => unknown;
  error: (text: string) => unknown;
}

/** Reads and uploads the file; true when it was stored. A desktop photo over the limit is refused before it is read. */
export async function savePhotoFile(file: File, to: { customerId: string; source: 'pc' | 'mobile'; createdBy: string | null }, toasts: Toasts): Promise<boolean> {
  if (!file.type.startsWith('image/')) {
    toasts.warning('请选择照片文件');
    return false;
  }
  // The phone's road has a limit of its own on the service, which answers with its reason.
  if (to.source === 'pc' && file.size > PHOTO_LIMIT_BYTES) {
    toasts.warning(PHOTO_TOO_LARGE);
    return false;
  }
  let dataUrl: string;
  try {
    dataUrl = await readAsDataUrl(file);
  } catch {
    toasts.error('照片读取失败');
    return false;
  }
  try {
    await callCommand('upload_customer_photo', { customer_id: to.customerId, data: { image_data: dataUrl, source: to.source, created_by: to.createdBy } });
  } catch (e) {
    toasts.error(photoFailText(e));
    return false;
  }
  toasts.success('照片已保存');
  return true;
}
