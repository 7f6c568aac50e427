import { useCallback, useEffect, useRef, useState } from "react";
import { useNavigate, useParams } from "react-router";
import { errorText } from "../../api/invoke";
import * as commands from "../../api/commands";
import type { Asset, EntityResponse } from "../../api/types";
import ConfirmDialog from "../../components/ConfirmDialog";
import { LoadFailure, LoadingText, LOADING, useLoad } from "../../components/Loaded";
import PageLayout from "../../components/PageLayout";
import { useAppStore } from "../../stores/appStore";
import TrustDocumentPanel from "../documents/TrustDocumentPanel";
import EntityForm, { type EditedEntity } from "../entities/EntityForm";
import { emptyForm, loadForEdit, type EntityRecord, type FormValues } from "../entities/entityForm";
import TransferWordingModal from "../versions/TransferWordingModal";
import { loadAllocationNames } from "./assetLinks";
import { addButtonLabel, isEntityTab, TAB_ENTITY_TYPES, type DetailTab, type EntityTab } from "./detailText";
import EntityCard from "./EntityCard";
import OverviewTab from "./OverviewTab";
import { revealInView } from "./revealInView";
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

// What the back end answers for a trust id that matches no row.
const NO_SUCH_TRUST = "Query returned no rows";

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
  const trustLoad = useAppStore((s) => s.trustLoad);
  const entitiesLoad = useAppStore((s) => s.entitiesLoad);
  const trustStatus = trustLoad?.id === trustId ? trustLoad.status : LOADING;
  const entitiesStatus = entitiesLoad?.id === trustId ? entitiesLoad.status : LOADING;
  // Lists whose last load failed are not shown: what the store still holds may be out of date.
  const entities: EntityResponse | null =
    entitiesStatus.state !== "failed" && storeEntities?.trust?.id === trustId ? storeEntities : null;

  const [activeTab, setActiveTab] = useState<DetailTab>("overview");
  const [formOpen, setFormOpen] = useState(false);
  const [editing, setEditing] = useState<EditedEntity | null>(null);
  const [values, setValues] = useState<FormValues>(() => emptyForm());
  const [fieldErrors, setFieldErrors] = useState<Record<string, string>>({});
  const [pageError, setPageError] = useState<string | null>(null);
  const [pendingDelete, setPendingDelete] = useState<PendingDelete | null>(null);
  const [revealed, setRevealed] = useState<Record<string, boolean>>({});
  const amendmentCount = useLoad(() => commands.getAmendmentCount({ trustId }), [trustId]);
  const taxIdLoad = useLoad(
    () =>
      commands.getTrustTaxId({ trustId }).catch((error) => {
        console.error("Failed to fetch tax ID:", error);
        throw error;
      }),
    [trustId],
  );
  const taxId = taxIdLoad.value ?? null;
  const [allocationNames, setAllocationNames] = useState<Record<string, string>>({});
  const [allocationFailure, setAllocationFailure] = useState<string | null>(null);
  const [wordingAsset, setWordingAsset] = useState<Asset | null>(null);
  // Links are written after the lists were reloaded, so a save asks for the names again.
  const [linksChanged, setLinksChanged] = useState(0);
  const mounted = useRef(true);
  // Counts the openings of a tab and of the entity form, so that each one, also of what is open
  // already, brings it into view: below the tiles it may open out of sight.
  const [tabShown, setTabShown] = useState(0);
  const [formShown, setFormShown] = useState(0);
  const tabContent = useRef<HTMLDivElement>(null);
  const formBox = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (tabShown > 0) revealInView(tabContent.current);
  }, [tabShown]);
  useEffect(() => {
    if (formShown > 0) revealInView(formBox.current);
  }, [formShown]);

  useEffect(() => {
    mounted.current = true;
    const { fetchTrust, fetchEntities } = useAppStore.getState();
    void fetchTrust(trustId);
    void fetchEntities(trustId);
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

  // The names of each asset's linked beneficiaries: asked for once per change of the lists or
  // the links. A save reloads the lists before it writes the links, so nothing is asked while
  // the form is open; closing it after the save asks once. A newer run stops the one it
  // replaces from sending more, and only the newest run's answer is kept.
  const allocationRun = useRef({ run: 0, entities: null as EntityResponse | null, links: -1 });
  useEffect(() => {
    const last = allocationRun.current;
    if (formOpen || !entities || (last.entities === entities && last.links === linksChanged)) return;
    const mine = ++last.run;
    last.entities = entities;
    last.links = linksChanged;
    if (entities.assets.length === 0) {
      setAllocationNames({});
      setAllocationFailure(null);
      return;
    }
    const stopped = () => !mounted.current || allocationRun.current.run !== mine;
    void loadAllocationNames(entities, stopped).then((answer) => {
      if (!answer || stopped()) return;
      setAllocationNames(answer.names);
      setAllocationFailure(answer.failure);
    });
  }, [entities, formOpen, linksChanged]);

  // Null clears: an error shown stays only until the next thing the page does succeeds.
  const showError = useCallback((text: string | null) => setPageError(text), []);

  const closeForm = useCallback(() => {
    setValues(emptyForm());
    setFieldErrors({});
    setFormOpen(false);
    setEditing(null);
  }, []);
  // A save may have written asset links after the lists were reloaded.
  const afterSave = useCallback(() => {
    closeForm();
    setLinksChanged((count) => count + 1);
  }, [closeForm]);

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
    setTabShown((count) => count + 1);
  }

  function startEdit(tab: EntityTab, record: EntityRecord) {
    setEditing({ id: record.id, record });
    setValues((current) => loadForEdit(tab, record, current));
    setFieldErrors({});
    setFormOpen(true);
    setFormShown((count) => count + 1);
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
      setPageError(null);
    } catch (error) {
      setPageError(errorText(error) || "Failed to delete");
    }
    setPendingDelete(null);
  }

  async function setNotarized(notarized: boolean) {
    try {
      await commands.updateTrustTermsNotarized({ trustId, notarized });
      setPageError(null);
      await useAppStore.getState().fetchTrust(trustId);
    } catch (error) {
      setPageError(errorText(error));
    }
  }

  const backToTrusts = (
    <button
      type="button"
      onClick={() => navigate("/trusts")}
      className="rounded-lg border border-gray-300 bg-white px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200 dark:hover:bg-gray-700"
    >
      Back to Trusts
    </button>
  );

  if (trustStatus.state === "failed" && trustStatus.error === NO_SUCH_TRUST) {
    return (
      <PageLayout title="Trust not found">
        <div data-trust-missing className="space-y-4">
          <p className="text-gray-700 dark:text-gray-300">There is no trust with this id. It may have been deleted.</p>
          {backToTrusts}
        </div>
      </PageLayout>
    );
  }
  if (trustStatus.state === "failed") {
    return (
      <PageLayout title="Trust">
        <div className="space-y-4">
          <LoadFailure error={trustStatus.error} onRetry={() => void useAppStore.getState().fetchTrust(trustId)} />
          {backToTrusts}
        </div>
      </PageLayout>
    );
  }
  if (!trust) {
    return (
      <PageLayout title="Loading...">
        <p className="text-gray-600 dark:text-gray-300">Loading trust...</p>
      </PageLayout>
    );
  }

  // A count is shown only for a list that is there: none while loading or after a failed load.
  const counts: Record<string, number | null> = {
    beneficiaries: entities?.beneficiaries.length ?? null,
    trustees: entities?.trustees.length ?? null,
    grantors: entities?.grantors.length ?? null,
    representatives: entities?.representatives.length ?? null,
    trust_protectors: entities?.trust_protectors.length ?? null,
    assets: entities?.assets.length ?? null,
    documents: entities?.documents.length ?? null,
    meeting_minutes: entities?.meeting_minutes.length ?? null,
    terms: trust.terms ? 1 : 0,
  };
  const retryEntities = () => void useAppStore.getState().fetchEntities(trustId);

  const errorBox = pageError && (
    <div role="alert" className="mb-4 rounded-lg border border-red-300 bg-red-50 p-4 text-red-800 dark:border-red-800 dark:bg-red-950/50 dark:text-red-200">
      {pageError}
    </div>
  );

  function entityTab(tab: EntityTab) {
    if (entitiesStatus.state === "failed") return <LoadFailure error={entitiesStatus.error} onRetry={retryEntities} />;
    if (!entities) return <LoadingText />;
    const list = entities[tab] as EntityRecord[];
    return (
      <div className="space-y-4">
        {tab === "assets" && allocationFailure !== null && (
          <LoadFailure error={allocationFailure} onRetry={() => setLinksChanged((count) => count + 1)} />
        )}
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
          <div ref={formBox} className="scroll-mt-4">
            <EntityForm
              tab={tab}
              trustId={trustId}
              entities={entities}
              values={values}
              onValuesChange={setValues}
              errors={fieldErrors}
              onErrorsChange={setFieldErrors}
              editing={editing}
              onSaved={afterSave}
              onCancel={closeForm}
              onPageError={showError}
            />
          </div>
        ) : (
          <button
            type="button"
            onClick={() => {
              setFormOpen(true);
              setFormShown((count) => count + 1);
            }}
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
          <TabCard
            title="Amendments"
            icon="📋"
            count={amendmentCount.status.state === "loaded" ? (amendmentCount.value ?? 0) : null}
            isActive={false}
            onClick={() => navigate(`/trust/${trustId}/amendments`)}
          />
          <TabCard
            title="Tax ID"
            icon="🔢"
            count={taxIdLoad.status.state === "loaded" ? (taxId ? 1 : 0) : null}
            isActive={activeTab === "tax_id"}
            onClick={() => selectTab("tax_id")}
          />
        </div>
        <button
          type="button"
          onClick={() => navigate("/trusts")}
          className="rounded-lg border border-gray-300 bg-white px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:bg-gray-800 dark:text-gray-200 dark:hover:bg-gray-700"
        >
          Back
        </button>
      </div>

      <div ref={tabContent} className="scroll-mt-4">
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
            {taxIdLoad.status.state === "loaded" ? (
              <TaxIdPanel trustId={trustId} taxId={taxId} onTaxIdChange={taxIdLoad.setValue} onPageError={showError} />
            ) : taxIdLoad.status.state === "failed" ? (
              <LoadFailure error={taxIdLoad.status.error} onRetry={taxIdLoad.retry} />
            ) : (
              <LoadingText />
            )}
            <EffectiveDatePanel trust={trust} onPageError={showError} />
          </div>
        )}
      </div>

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
