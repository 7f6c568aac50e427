import { useParams } from "react-router";
import PageLayout from "../../components/PageLayout";
import TrustDocumentPanel from "../documents/TrustDocumentPanel";

// Stands in until the screen is built; the route and the gate already lead here. Until then it
// shows the trust's document panel, so that the panel can be reached.
export default function TrustDetailPage() {
  const { id = "" } = useParams();
  return (
    <PageLayout title="Trust">
      <section data-placeholder="TrustDetailPage" className="text-gray-600 dark:text-gray-300">
        <p>The trust detail page will stand here.</p>
        <TrustDocumentPanel trustId={id} showSections={{ documentEditor: true, exportButtons: true }} />
      </section>
    </PageLayout>
  );
}
