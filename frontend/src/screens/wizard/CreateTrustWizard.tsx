
// Stands in until the screen is built; the route and the gate already lead here.
export default function CreateTrustWizard() {
  return (
    <section data-placeholder="CreateTrustWizard" className="text-gray-600 dark:text-gray-300">
      <p>The trust creation wizard will stand here.</p>
    </section>
  );
}
