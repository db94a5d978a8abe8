// The red panel of a booking that overlaps another appointment of the technician.
export function ConflictPanel({ text }: { text: string }) {
  return (
    <div className="appointment-conflict" style={{ background: '#FFF1F0', border: '1px solid #FFA39E', borderRadius: 8, padding: '8px 12px', marginBottom: 16 }}>
      <div style={{ color: '#CF1322', fontWeight: 600 }}>时间冲突</div>
      <div style={{ color: '#CF1322', fontSize: 13 }}>{text}</div>
    </div>
  );
}
