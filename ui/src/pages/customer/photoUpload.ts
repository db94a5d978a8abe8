// Storing a photo the user picked (desktop) or took (phone) as a customer photo, with the
// messages both pages show.
import { readAsDataUrl } from '@/lib/files';
import { callCommand } from '@/shell/bridge';

interface Toasts {
  success: (text: string) => unknown;
  warning: (text: string) => unknown;
  error: (text: string) => unknown;
}

/** Reads and uploads the file; true when it was stored. Only the LAN road rejects with an Error whose text is worth showing. */
export async function savePhotoFile(file: File, to: { customerId: string; source: 'pc' | 'mobile'; createdBy: string | null }, toasts: Toasts): Promise<boolean> {
  if (!file.type.startsWith('image/')) {
    toasts.warning('请选择照片文件');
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
    toasts.error(e instanceof Error && e.message ? e.message : '照片保存失败');
    return false;
  }
  toasts.success('照片已保存');
  return true;
}
