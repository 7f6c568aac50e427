export interface TrustDocumentPanelProps {
  trustId: string;
  /** Absent: both sections show; given: a flag left out counts as off. */
  showSections?: { documentEditor?: boolean; exportButtons?: boolean };
}

// Stands in until the panel is built; the detail page and the wizard already place it.
export default function TrustDocumentPanel({ trustId }: TrustDocumentPanelProps) {
  return (
    <section data-placeholder="TrustDocumentPanel" data-trust-id={trustId} className="text-gray-600 dark:text-gray-300">
      <p>The trust document panel will stand here.</p>
    </section>
  );
}
