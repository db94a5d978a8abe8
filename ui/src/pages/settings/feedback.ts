// The feedback card's rules apart from its view.

export const FEEDBACK_MAX_LENGTH = 500;

export const FEEDBACK_TYPES = [
  { value: 'feature', label: '功能建议' },
  { value: 'bug', label: '问题反馈' },
  { value: 'other', label: '其他' },
] as const;

/**
 * The call's arguments for what was typed, or the warning that stops it: empty content (after
 * trimming) first, then more than 500 characters as typed.
 */
export function feedbackRequest(
  type: string,
  content: string,
  contact: string,
): { warning: string } | { args: { feedbackType: string; feedbackContent: string; feedbackContact?: string } } {
  const text = content.trim();
  if (text === '') return { warning: '请输入反馈内容' };
  if ([...content].length > FEEDBACK_MAX_LENGTH) return { warning: '反馈内容不能超过500字' };
  const reach = contact.trim();
  return { args: { feedbackType: type, feedbackContent: text, ...(reach === '' ? {} : { feedbackContact: reach }) } };
}
