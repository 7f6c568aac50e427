
// Stands in until the screen is built; the route and the gate already lead here.
export default function NewAmendmentPage() {
  return (
    <section data-placeholder="NewAmendmentPage" className="text-gray-600 dark:text-gray-300">
      <p>The new amendment form will stand here.</p>
    </section>
  );
}
