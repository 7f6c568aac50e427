import PageLayout from "../../components/PageLayout";

// Stands in until the screen is built; the route and the gate already lead here.
export default function TrustDetailPage() {
  return (
    <PageLayout title="Trust">
      <section data-placeholder="TrustDetailPage" className="text-gray-600 dark:text-gray-300">
        <p>The trust detail page will stand here.</p>
      </section>
    </PageLayout>
  );
}
