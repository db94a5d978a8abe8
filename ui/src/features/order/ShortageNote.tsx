// A cart line's consumable shortages, under the line on both cashiers: the sale may go on (the
// stock may be counted in before checkout), but nobody starts the treatment unaware.
import { Alert } from 'antd';

export function ShortageNote({ shortages }: { shortages: readonly string[] }) {
  if (shortages.length === 0) return null;
  return (
    <Alert
      className="consumable-shortage"
      type="warning"
      showIcon
      style={{ marginTop: 6, padding: '4px 8px' }}
      message={
        <>
          {shortages.map((s) => (
            <div key={s}>{s}</div>
          ))}
        </>
      }
    />
  );
}
