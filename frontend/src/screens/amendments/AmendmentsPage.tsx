
// Stands in until the screen is built; the route and the gate already lead here.
export default function AmendmentsPage() {
  return (
    <section data-placeholder="AmendmentsPage" className="text-gray-600 dark:text-gray-300">
      <p>The amendments list will stand here.</p>
    </section>
  );
}
