import { describe, expect, it } from 'vitest';
import { operatorOf } from './operationLog';

describe('the operator of a log row', () => {
  const names = new Map([['ua-admin', 'admin']]);
  it.each([
    [{ operator_name: '王店长', operator_id: 'ua-admin' }, '王店长'],
    [{ operator_name: null, operator_id: 'ua-admin' }, 'admin'],
    [{ operator_name: '', operator_id: 'ua-gone' }, null],
    [{}, null],
  ])('%j is named %j', (who, name) => {
    expect(operatorOf({ id: '1', created_at: '', description: '', module: 'auth', ...who }, names)).toBe(name);
  });
});
