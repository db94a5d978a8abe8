// The order statuses as the report pages name them: the list's and the dialog's tags, and the
// export file's labels (a file names refunds and pending orders its own way).

export interface StatusTag {
  label: string;
  /** An antd tag colour; "" for a status without its own tag. */
  color: string;
}

const TAGS: Record<string, StatusTag> = {
  completed: { label: '已完成', color: 'green' },
  pending: { label: '待支付', color: 'orange' },
  paid: { label: '已支付', color: 'blue' },
  voided: { label: '已作废', color: 'red' },
};

/** The tag of a status; a missing status counts as completed, an unknown one shows its own text. */
export function orderStatusTag(status: string | null | undefined): StatusTag {
  const s = status || 'completed';
  return TAGS[s] ?? { label: s, color: '' };
}

const EXPORT_LABELS: Record<string, string> = {
  completed: '已完成',
  voided: '已作废',
  refunded: '已退款',
  pending: '待处理',
};

/** The status cell of an export row; no status gives an empty text. */
export function exportStatusLabel(status: string | null | undefined): string {
  if (!status) return '';
  return EXPORT_LABELS[status] ?? status;
}

/** The phone reports page's status labels, coloured with its own hex colours. */
const PHONE_TAGS: Record<string, StatusTag> = {
  completed: { label: '已完成', color: '#52c41a' },
  pending: { label: '待支付', color: '#fa8c16' },
  paid: { label: '已支付', color: '#1890ff' },
  voided: { label: '已作废', color: '#ff4d4f' },
  refunded: { label: '已退款', color: '#8c8c8c' },
};

/** A list row's label: a status outside the table shows as completed. */
export const phoneListStatus = (status: string | null | undefined): StatusTag => PHONE_TAGS[status ?? ''] ?? PHONE_TAGS.completed;

/** The detail's label: a status outside the table shows its own text in grey. */
export const phoneDetailStatus = (status: string | null | undefined): StatusTag =>
  PHONE_TAGS[status ?? ''] ?? { label: status ?? '', color: '#8c8c8c' };
