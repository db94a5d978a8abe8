// The red panel of a booking that overlaps another appointment of the technician.
// The same panel, without a title, tells why a time cannot be booked at all.
export function ConflictPanel({ text, title = '时间冲突', className = 'appointment-conflict' }: { text: string; title?: string | null; className?: string }) {
  return (
    <div className={className} style={{ background: '#FFF1F0', border: '1px solid #FFA39E', borderRadius: 8, padding: '8px 12px', marginBottom: 16 }}>
      {title && <div style={{ color: '#CF1322', fontWeight: 600 }}>{title}</div>}
      <div style={{ color: '#CF1322', fontSize: 13 }}>{text}</div>
    </div>
  );
}
