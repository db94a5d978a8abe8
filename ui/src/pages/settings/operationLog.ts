// Who the operation log tab names for a row.
import type { AnswerRecord } from '@/shell/reply';
import type { OperationLog } from '@/shell/records.gen';

/** An operation log row as the log answers it. */
export type LogRow = AnswerRecord<OperationLog>;

/** The operator's name, else the user name of the account by its id, else none (shown as 系统). */
export function operatorOf(row: LogRow, usernames: ReadonlyMap<string, string>): string | null {
  if (row.operator_name) return row.operator_name;
  if (row.operator_id) return usernames.get(row.operator_id) ?? null;
  return null;
}

export const LOG_PAGE_SIZE = 8;
