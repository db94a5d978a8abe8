// Storing a photo the user picked (desktop) or took (phone) as a customer photo, with the
// messages both pages show.
import { readAsDataUrl } from '@/lib/files';
import { useKeyedSender } from '@/lib/keyedWrite';
import { callCommandOnce } from '@/shell/bridge';
import { commandErrorText } from '@/shell/reply';
import { useSave } from '@/shell/useCommand';
import { App as KitApp } from 'antd';

/** The largest photo the desktop command stores: 10 MiB of decoded bytes, the file's own size. */
export const PHOTO_LIMIT_BYTES = 10 * 1024 * 1024;
export const PHOTO_TOO_LARGE = '照片不能超过 10MB';
/** What the phone shows while a photo's lost answer is being confirmed. */
export const PHOTO_LOST_TEXT = '网络中断，正在确认照片…';

type PhotoArgs = { customer_id: string; data: { image_data: string; source: 'pc' | 'mobile'; created_by: string | null } };

/** What a failed save says: why, when the command or the service told it. */
export function photoFailText(error: unknown): string {
  const why = error === undefined || error === null ? '' : commandErrorText(error).trim();
  return why ? `照片保存失败: ${why}` : '照片保存失败';
}

/** A file that could not be read: told apart from a refused upload by its own message. */
class UnreadablePhoto extends Error {}

/**
 * Reading and uploading a picked photo, busy meanwhile; `saved` runs after a stored photo (the
 * page reads its photos again). A file that is not an image, or a desktop photo over the limit,
 * is refused before it is read.
 */
export function usePhotoUpload(saved: () => Promise<unknown>) {
  const { message } = KitApp.useApp();
  // A lost answer sends the same photo again under the same key until the service answers, so
  // it is stored once.
  const sender = useKeyedSender('photoRequestKey', (key: string, args: PhotoArgs) => callCommandOnce(key, 'upload_customer_photo', args));
  const upload = useSave(
    async (file: File, to: PhotoTarget) => {
      let dataUrl: string;
      try {
        dataUrl = await readAsDataUrl(file);
      } catch {
        throw new UnreadablePhoto();
      }
      await sender.send({ customer_id: to.customerId, data: { image_data: dataUrl, source: to.source, created_by: to.createdBy } });
      await saved();
    },
    { success: '照片已保存', failureText: (e) => (e instanceof UnreadablePhoto ? '照片读取失败' : photoFailText(e)) },
  );
  /** True when the photo was stored. */
  const save = (file: File, to: PhotoTarget): Promise<boolean> => {
    if (!file.type.startsWith('image/')) {
      message.warning('请选择照片文件');
      return Promise.resolve(false);
    }
    // The phone's road has a limit of its own on the service, which answers with its reason.
    if (to.source === 'pc' && file.size > PHOTO_LIMIT_BYTES) {
      message.warning(PHOTO_TOO_LARGE);
      return Promise.resolve(false);
    }
    return upload.run(file, to);
  };
  return { busy: upload.busy, save, held: sender.current, retry: sender.retry };
}

interface PhotoTarget {
  customerId: string;
  source: 'pc' | 'mobile';
  createdBy: string | null;
}
