
// Stands in until the screen is built; the route and the gate already lead here.
export default function DashboardPage() {
  return (
    <section data-placeholder="DashboardPage" className="text-gray-600 dark:text-gray-300">
      <p>The dashboard will stand here.</p>
    </section>
  );
}
