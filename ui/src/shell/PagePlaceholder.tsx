/** Stands in for a page whose own work has not landed yet: its label over an empty area. */
export function PagePlaceholder({ label }: { label: string }) {
  return (
    <section className="page-placeholder" data-page={label}>
      <h2 style={{ fontSize: 18, fontWeight: 600, marginBottom: 16 }}>{label}</h2>
    </section>
  );
}
