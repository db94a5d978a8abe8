// Who the operation log tab names for a row.

export interface LogRow {
  id: string;
  created_at: string;
  operator_id?: string | null;
  operator_name?: string | null;
  description: string;
  module: string;
}

/** The operator's name, else the user name of the account by its id, else none (shown as 系统). */
export function operatorOf(row: LogRow, usernames: ReadonlyMap<string, string>): string | null {
  if (row.operator_name) return row.operator_name;
  if (row.operator_id) return usernames.get(row.operator_id) ?? null;
  return null;
}

export const LOG_PAGE_SIZE = 8;
