
// Stands in until the screen is built; the route and the gate already lead here.
export default function GrantorVersionsPage() {
  return (
    <section data-placeholder="GrantorVersionsPage" className="text-gray-600 dark:text-gray-300">
      <p>The grantor version history will stand here.</p>
    </section>
  );
}
