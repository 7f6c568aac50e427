
// Stands in until the screen is built; the route and the gate already lead here.
export default function AmendmentDetailPage() {
  return (
    <section data-placeholder="AmendmentDetailPage" className="text-gray-600 dark:text-gray-300">
      <p>The amendment editor will stand here.</p>
    </section>
  );
}
