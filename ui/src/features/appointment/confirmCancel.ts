// The one question before an appointment is cancelled, on the desktop and on the phone.
import type { App } from 'antd';

type ModalApi = ReturnType<typeof App.useApp>['modal'];

export function confirmCancel(modal: ModalApi, cancel: () => unknown) {
  return modal.confirm({
    title: '确认取消预约？',
    content: '取消后可重新预约',
    okText: '确认取消',
    cancelText: '返回',
    okButtonProps: { danger: true },
    onOk: cancel,
  });
}
