
// Stands in until the screen is built; the route and the gate already lead here.
export default function TrustsPage() {
  return (
    <section data-placeholder="TrustsPage" className="text-gray-600 dark:text-gray-300">
      <p>The trusts list will stand here.</p>
    </section>
  );
}
