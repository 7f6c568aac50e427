import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import type { Asset, EntityResponse } from "../../api/types";
import ConfirmDialog from "../../components/ConfirmDialog";
import PageLayout from "../../components/PageLayout";
import { useAppStore } from "../../stores/appStore";
import TrustDocumentPanel from "../documents/TrustDocumentPanel";
import EntityForm, { type EditedEntity } from "../entities/EntityForm";
import { emptyForm, loadForEdit, type EntityRecord, type FormValues } from "../entities/entityForm";
import TransferWordingModal from "../versions/TransferWordingModal";
import { addButtonLabel, isEntityTab, TAB_ENTITY_TYPES, type DetailTab, type EntityTab } from "./detailText";
import EntityCard from "./EntityCard";
import OverviewTab from "./OverviewTab";
import TabCard from "./TabCard";
import { EffectiveDatePanel, TaxIdPanel } from "./TaxIdTab";

// Everything the page holds belongs to one trust: a new route id starts the page afresh, so the
// state of one trust never shows or edits under another's route.
export default function TrustDetailPage() {
  const { id = "" } = useParams();
  return <TrustDetail key={id} trustId={id} />;
}

const TABS: { title: string; icon: string; tab: DetailTab }[] = [
  { title: "Beneficiaries", icon: "👥", tab: "beneficiaries" },
  { title: "Trustees", icon: "🛡️", tab: "trustees" },
  { title: "Grantors", icon: "📝", tab: "grantors" },
  { title: "Representatives", icon: "👔", tab: "representatives" },
  { title: "Trust Protectors", icon: "🔒", tab: "trust_protectors" },
  { title: "Assets", icon: "💰", tab: "assets" },
  { title: "Documents", icon: "📄", tab: "documents" },
  { title: "Meetings", icon: "📅", tab: "meeting_minutes" },
  { title: "Terms", icon: "📄", tab: "terms" },
];

interface PendingDelete {
  tab: EntityTab;
  id: string;
}

function TrustDetail({ trustId }: { trustId: string }) {
  const navigate = useNavigate();
  const storeTrust = useAppStore((s) => s.currentTrust);
  const storeEntities = useAppStore((s) => s.currentEntities);
  // The store keeps the last trust it loaded, which may be another one's until this trust's answers are in.
  const trust = storeTrust?.id === trustId ? storeTrust : null;
  const entities: EntityResponse | null = storeEntities?.trust?.id === trustId ? storeEntities : null;

  const [activeTab, setActiveTab] = useState<DetailTab>("overview");
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<EditedEntity | null>(null);
  const [values, setValues] = useState<FormValues>(() => emptyForm());
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [pageError, setPageError] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [revealed, setRevealed] = useState<Record<string, boolean>>({});
  const [amendmentCount, setAmendmentCount] = useState(0);
  const [taxId, setTaxId] = useState<string | null>(null);
  const [allocationNames, setAllocationNames] = useState<Record<string, string>>({});
  const [wordingAsset, setWordingAsset] = useState<Asset | null>(null);
  // Links are written after the lists were reloaded, so a save asks for the names again.
  const [linksChanged, setLinksChanged] = useState(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const { fetchTrust, fetchEntities } = useAppStore.getState();
    void fetchTrust(trustId);
    void fetchEntities(trustId);
    commands.getTrustTaxId({ trustId })
      .then((value) => mounted.current && setTaxId(value))
      .catch((error) => console.error("Failed to fetch tax ID:", error));
    commands.getAmendmentCount({ trustId })
      .then((count) => mounted.current && setAmendmentCount(count))
      .catch(() => {});
    return () => {
      mounted.current = false;
    };
  }, [trustId]);

  // An answer for the trust shown before may land after this trust's own: load this one again.
  const reloads = useRef({ trust: 0, entities: 0 });
  useEffect(() => {
    const { currentTrust, currentEntities, isLoading, fetchTrust, fetchEntities } = useAppStore.getState();
    if (isLoading) return;
    if (currentTrust && currentTrust.id !== trustId && reloads.current.trust < 2) {
      reloads.current.trust += 1;
      void fetchTrust(trustId);
    }
    if (currentEntities && currentEntities.trust?.id !== trustId && reloads.current.entities < 2) {
      reloads.current.entities += 1;
      void fetchEntities(trustId);
    }
  });

  const assets = entities?.assets;
  const beneficiaries = entities?.beneficiaries;
  useEffect(() => {
    if (!assets || assets.length === 0) return;
    let live = true;
    void (async () => {
      const names: Record<string, string> = {};
      for (const asset of assets) {
        try {
          const ids = await commands.getAssetBeneficiaries({ assetId: asset.id });
          if (ids.length > 0) {
            names[asset.id] = ids.map((id) => beneficiaries?.find((b) => b.id === id)?.name ?? id).join(", ");
          }
        } catch {
          // that asset shows its allocation text, if any
        }
      }
      if (live) setAllocationNames(names);
    })();
    return () => {
      live = false;
    };
  }, [assets, beneficiaries, linksChanged]);

  const showError = useCallback((text: string) => setPageError(text), []);

  const resetForm = useCallback(() => {
    setValues(emptyForm());
    setFieldErrors({});
    setFormOpen(false);
    setEditing(null);
    setLinksChanged((count) => count + 1);
  }, []);

  function selectTab(tab: DetailTab) {
    setActiveTab(tab);
    setFormOpen(false);
    // An edit left this way is over: its values must not come back as a new entry's, where
    // "Save" would store a copy of the entity. A new entry typed so far is kept.
    if (editing) {
      setValues(emptyForm());
      setFieldErrors({});
    }
    setEditing(null);
  }

  function startEdit(tab: EntityTab, record: EntityRecord) {
    setEditing({ id: record.id, record });
    setValues((current) => loadForEdit(tab, record, current));
    setFieldErrors({});
    setFormOpen(true);
    if (tab === "assets") {
      commands.getAssetBeneficiaries({ assetId: record.id })
        .then((ids) => mounted.current && setValues((current) => ({ ...current, allocation: ids, linkedAllocation: ids })))
        .catch(() => {});
    }
  }

  async function confirmDelete() {
    if (!pendingDelete) return;
    try {
      await useAppStore.getState().deleteEntity(TAB_ENTITY_TYPES[pendingDelete.tab], pendingDelete.id, trustId);
    } catch (error) {
      setPageError(errorText(error) || "Failed to delete");
    }
    setPendingDelete(null);
  }

  async function setNotarized(notarized: boolean) {
    try {
      await commands.updateTrustTermsNotarized({ trustId, notarized });
      await useAppStore.getState().fetchTrust(trustId);
    } catch (error) {
      setPageError(errorText(error));
    }
  }

  if (!trust) {
    return (
      <PageLayout title="Loading...">
        <p className="text-gray-600 dark:text-gray-300">Loading trust...</p>
      </PageLayout>
    );
  }

  const counts: Record<string, number> = {
    beneficiaries: entities?.beneficiaries.length ?? 0,
    trustees: entities?.trustees.length ?? 0,
    grantors: entities?.grantors.length ?? 0,
    representatives: entities?.representatives.length ?? 0,
    trust_protectors: entities?.trust_protectors.length ?? 0,
    assets: entities?.assets.length ?? 0,
    documents: entities?.documents.length ?? 0,
    meeting_minutes: entities?.meeting_minutes.length ?? 0,
    terms: trust.terms ? 1 : 0,
  };

  const errorBox = pageError && (
    <div role="alert" className="mb-4 rounded-lg border border-red-300 bg-red-50 p-4 text-red-800 dark:border-red-800 dark:bg-red-950/50 dark:text-red-200">
      {pageError}
    </div>
  );

  function entityTab(tab: EntityTab) {
    const list = (entities?.[tab] ?? []) as EntityRecord[];
    return (
      <div className="space-y-4">
        {list.length === 0 ? (
          <p className="text-gray-600 dark:text-gray-400">No {tab} added yet</p>
        ) : (
          <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
            {list.map((entity) => (
              <EntityCard
                key={entity.id}
                tab={tab}
                entity={entity}
                revealed={revealed}
                onToggleReveal={(key) => setRevealed((current) => ({ ...current, [key]: !current[key] }))}
                allocationNames={allocationNames[entity.id]}
                onHistory={() => navigate(`/trust/${trustId}/versions/${entity.id}`)}
                onEdit={() => startEdit(tab, entity)}
                onDelete={() => setPendingDelete({ tab, id: entity.id })}
                onTransferWording={() => setWordingAsset(entity as Asset)}
              />
            ))}
          </div>
        )}
        {formOpen ? (
          <EntityForm
            tab={tab}
            trustId={trustId}
            entities={entities}
            values={values}
            onValuesChange={setValues}
            errors={fieldErrors}
            onErrorsChange={setFieldErrors}
            editing={editing}
            onSaved={resetForm}
            onCancel={resetForm}
            onPageError={showError}
          />
        ) : (
          <button
            type="button"
            onClick={() => setFormOpen(true)}
            className="w-full rounded-lg border-2 border-dashed border-gray-300 p-4 text-gray-600 hover:border-blue-400 hover:text-blue-600 dark:border-gray-600 dark:text-gray-300 dark:hover:border-blue-400 dark:hover:text-blue-300"
          >
            + Add {addButtonLabel(tab)}
          </button>
        )}
      </div>
    );
  }

  return (
    <PageLayout title={trust.name}>
      <div className="mb-6 space-y-3">
        <div className="grid grid-cols-[repeat(auto-fill,minmax(12rem,1fr))] gap-3">
          {TABS.map(({ title, icon, tab }) => (
            <TabCard key={tab} title={title} icon={icon} count={counts[tab]} isActive={activeTab === tab} onClick={() => selectTab(tab)} />
          ))}
          <TabCard title="Amendments" icon="📋" count={amendmentCount} isActive={false} onClick={() => navigate(`/trust/${trustId}/amendments`)} />
          <TabCard title="Tax ID" icon="🔢" count={taxId ? 1 : 0} isActive={activeTab === "tax_id"} onClick={() => selectTab("tax_id")} />
        </div>
        <button
          type="button"
          onClick={() => navigate("/trusts")}
          className="rounded-lg border border-gray-300 bg-white px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200 dark:hover:bg-gray-700"
        >
          Back
        </button>
      </div>

      {errorBox}

      {activeTab === "overview" && <OverviewTab trust={trust} entities={entities} onViewTerms={() => selectTab("terms")} />}

      {isEntityTab(activeTab) && entityTab(activeTab)}

      {activeTab === "terms" && (
        <div className="space-y-4">
          <div className="flex flex-wrap items-center justify-between gap-3">
            <h2 className="flex items-center gap-3 text-xl font-semibold text-gray-900 dark:text-white">
              Trust Document
              {trust.terms_notarized === true && (
                <span className="rounded bg-green-100 px-2 py-0.5 text-sm font-medium text-green-800 dark:bg-green-900/60 dark:text-green-200">
                  ✓ Notarized
                </span>
              )}
            </h2>
            <label className="flex items-center gap-2 text-sm text-gray-800 dark:text-gray-200">
              <input
                type="checkbox"
                checked={trust.terms_notarized === true}
                onChange={(event) => void setNotarized(event.target.checked)}
                className="h-4 w-4"
              />
              Mark as Notarized
            </label>
          </div>
          <TrustDocumentPanel trustId={trustId} showSections={{ documentEditor: true, exportButtons: true }} />
        </div>
      )}

      {activeTab === "tax_id" && (
        <div className="space-y-6">
          <TaxIdPanel trustId={trustId} taxId={taxId} onTaxIdChange={setTaxId} onPageError={showError} />
          <EffectiveDatePanel trust={trust} onPageError={showError} />
        </div>
      )}

      <ConfirmDialog
        isOpen={pendingDelete !== null}
        message="Are you sure you want to delete this item?"
        confirmText="Confirm"
        onConfirm={() => void confirmDelete()}
        onCancel={() => setPendingDelete(null)}
      />

      {wordingAsset && (
        <TransferWordingModal
          trustId={trustId}
          assetName={wordingAsset.name}
          assetType={wordingAsset.asset_type ?? ""}
          onClose={() => setWordingAsset(null)}
        />
      )}
    </PageLayout>
  );
}
