import PageLayout from "../../components/PageLayout";

// Stands in until the screen is built; the route and the gate already lead here.
export default function SettingsPage() {
  return (
    <PageLayout title="Settings">
      <section data-placeholder="SettingsPage" className="text-gray-600 dark:text-gray-300">
        <p>The settings page will stand here.</p>
      </section>
    </PageLayout>
  );
}
