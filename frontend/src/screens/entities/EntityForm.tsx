import { useState } from "react";
import { errorText, open } from "../../api/invoke";
import * as commands from "../../api/commands";
import type { EntityResponse, Trustee } from "../../api/types";
import { SaveFailureNote } from "../../components/SaveFailure";
import { PHONE_FORMAT } from "../../lib/formatting";
import { useSingleFlight } from "../../lib/useSingleFlight";
import { check, firstMessages, MAX_VOTES } from "../../lib/validation";
import { useAppStore } from "../../stores/appStore";
import { TAB_ENTITY_TYPES, type EntityTab } from "../detail/detailText";
import TransferWordingSection from "../versions/TransferWordingSection";
import {
  ACCOUNT_ASSET_TYPES,
  allocationToStore,
  ASSET_TYPES,
  checkRequiredFields,
  dataObject,
  fileName,
  schemaFor,
  validatedObject,
  type EntityRecord,
  type FormValues,
} from "./entityForm";
import { FieldError, Label, Select, StateSelect, TextArea, TextField } from "./fields";

export interface EditedEntity {
  id: string;
  record: EntityRecord;
}

export interface EntityFormProps {
  tab: EntityTab;
  trustId: string;
  entities: EntityResponse | null;
  values: FormValues;
  onValuesChange: (update: (values: FormValues) => FormValues) => void;
  errors: Record<string, string>;
  onErrorsChange: (errors: Record<string, string>) => void;
  editing: EditedEntity | null;
  /** After a successful save: the page empties the form, closes it and forgets the edited entity. */
  onSaved: () => void;
  onCancel: () => void;
  // Null clears the page's error once a save has gone through.
  onPageError: (text: string | null) => void;
}

export default function EntityForm({
  tab,
  trustId,
  entities,
  values,
  onValuesChange,
  errors,
  onErrorsChange,
  editing,
  onSaved,
  onCancel,
  onPageError,
}: EntityFormProps) {
  const [saving, runSave] = useSingleFlight();
  // A refused create or update, said beside Save; "Try Again" sends the form as it is now. Never
  // sent again on its own: a create whose answer was lost would then make the record twice.
  const [saveFailure, setSaveFailure] = useState<string | null>(null);
  const entityType = TAB_ENTITY_TYPES[tab];

  function set<K extends keyof FormValues>(key: K, value: FormValues[K], errorKey?: string) {
    onValuesChange((current) => ({ ...current, [key]: value }));
    const cleared = errorKey ?? key;
    if (errors[cleared] !== undefined) {
      const { [cleared]: _dropped, ...rest } = errors;
      onErrorsChange(rest);
    }
  }

  async function linkBeneficiaries(assetId: string, edited: boolean) {
    const beneficiaryIds = tab === "assets" ? allocationToStore(values, edited) : null;
    if (beneficiaryIds === null) return;
    try {
      await commands.setAssetBeneficiaries({ assetId, beneficiaryIds });
    } catch (error) {
      console.error("Failed to set asset beneficiaries:", error);
      onPageError(`Failed to set asset beneficiaries: ${errorText(error)}`);
    }
  }

  function schemaPasses(): boolean {
    onErrorsChange({});
    const result = check(schemaFor(tab), validatedObject(tab, values));
    if (!result.success) {
      onErrorsChange(firstMessages(result.issues));
      return false;
    }
    return true;
  }

  async function add() {
    if (!schemaPasses() || values.name === "") return;
    const data = dataObject(tab, values, null);
    const missing = checkRequiredFields(entityType, data);
    if (missing.length > 0) {
      onPageError(missing.map((issue) => issue.message).join(", "));
      return;
    }
    let id: string;
    try {
      id = await useAppStore.getState().createEntity(entityType, trustId, data.name as string, data);
    } catch (error) {
      setSaveFailure(errorText(error) || "Failed to add entity");
      return;
    }
    setSaveFailure(null);
    onPageError(null);
    await linkBeneficiaries(id, false);
    onSaved();
  }

  async function update(edited: EditedEntity) {
    if (!schemaPasses()) return;
    const data = dataObject(tab, values, edited.record);
    try {
      await useAppStore.getState().updateEntity(entityType, edited.id, trustId, data);
    } catch (error) {
      setSaveFailure(errorText(error) || "Failed to update");
      return;
    }
    setSaveFailure(null);
    onPageError(null);
    await linkBeneficiaries(edited.id, true);
    onSaved();
  }

  function submit() {
    return runSave(() => (editing ? update(editing) : add()));
  }

  async function chooseFile() {
    let path: string | null;
    try {
      path = await open({ title: "Choose Document" });
    } catch (error) {
      onPageError(errorText(error));
      return;
    }
    if (!path) return;
    onValuesChange((current) => ({ ...current, name: fileName(path), filePath: path }));
  }

  const isPerson = !["assets", "documents", "meeting_minutes"].includes(tab);
  const primaryTrustees = (entities?.trustees ?? []).filter(
    (trustee: Trustee) => trustee.role === "primary" && trustee.id !== editing?.id,
  );

  return (
    <form
      aria-label={editing ? "Edit entry" : "New entry"}
      noValidate
      onSubmit={(event) => {
        event.preventDefault();
        if (values.name !== "") void submit();
      }}
      className="space-y-4 rounded-lg border border-gray-200 bg-white p-4 shadow-sm dark:border-gray-700 dark:bg-gray-800"
    >
      {tab !== "documents" && tab !== "meeting_minutes" && (
        <TextField id="entity-name" label="Name *" value={values.name} onChange={(text) => set("name", text)} error={errors.name} placeholder="Full name" />
      )}

      {isPerson && (
        <>
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <TextField id="entity-email" label="Email" type="email" value={values.email} onChange={(text) => set("email", text)} error={errors.email} placeholder="name@example.com" />
            <TextField id="entity-phone" label="Phone" type="tel" format={PHONE_FORMAT} value={values.phone} onChange={(text) => set("phone", text)} error={errors.phone} placeholder="(555) 123-4567" />
          </div>
          <TextField id="entity-address" label="Address" value={values.address} onChange={(text) => set("address", text)} error={errors.address} placeholder="Street address" />
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
            <TextField id="entity-city" label="City" value={values.city} onChange={(text) => set("city", text)} error={errors.city} />
            <StateSelect id="entity-state" value={values.state} onChange={(text) => set("state", text)} error={errors.state} emptyLabel="Select state" />
            <TextField id="entity-zip" label="ZIP" value={values.zip} onChange={(text) => set("zip", text)} error={errors.zip} />
          </div>
        </>
      )}

      {tab === "trust_protectors" && (
        <>
          <TextArea id="entity-powers" label="Powers" value={values.powers} onChange={(text) => set("powers", text)} placeholder="e.g., Remove trustees, veto distributions, amend terms..." />
          <TextArea id="entity-conditions" label="Conditions" value={values.conditions} onChange={(text) => set("conditions", text)} placeholder="e.g., Powers activate only after grantor's incapacity..." />
        </>
      )}

      {tab === "representatives" && (
        <TextArea id="entity-authority" label="Authority / Powers" value={values.authority} onChange={(text) => set("authority", text)} placeholder="e.g., Sign documents, manage assets, make distributions..." />
      )}

      {tab === "beneficiaries" && (
        <>
          <div className="flex items-center gap-2">
            <input id="entity-primary" type="checkbox" checked={values.isPrimary} onChange={(event) => set("isPrimary", event.target.checked, "is_primary")} className="h-4 w-4" />
            <label htmlFor="entity-primary" className="text-sm text-gray-700 dark:text-gray-300">
              Primary Beneficiary
            </label>
            <span className="text-sm text-gray-500 dark:text-gray-400">(uncheck for contingent)</span>
          </div>
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <TextField id="entity-relationship" label="Relationship" value={values.relationship} onChange={(text) => set("relationship", text)} placeholder="e.g., Spouse, Child" />
            <TextField id="entity-percentage" label="Percentage" type="number" min={0} max={100} value={values.percentage} onChange={(text) => set("percentage", text)} error={errors.percentage} />
          </div>
          {!values.isPrimary && (
            <TextArea id="entity-conditions" label="Conditions (contingent)" value={values.conditions} onChange={(text) => set("conditions", text)} placeholder="e.g., Upon reaching age 25, or surviving the grantor..." />
          )}
        </>
      )}

      {tab === "trustees" && (
        <>
          <div>
            <Label htmlFor="entity-role">Role</Label>
            <Select id="entity-role" value={values.role} onChange={(event) => set("role", event.target.value)} error={errors.role}>
              <option value="primary">Primary</option>
              <option value="successor">Successor</option>
              <option value="co_trustee">Co-Trustee</option>
            </Select>
            <FieldError id="entity-role" error={errors.role} />
          </div>
          <TextArea id="entity-compensation" label="Compensation" value={values.compensation} onChange={(text) => set("compensation", text)} placeholder="e.g., Reasonable compensation per state law, or $X per year..." />
          {values.role === "successor" && (
            <div>
              <Label htmlFor="entity-successor">Succeeds (Primary Trustee)</Label>
              <Select id="entity-successor" value={values.successor} onChange={(event) => set("successor", event.target.value, "successor_for")}>
                <option value="">-- Select primary trustee --</option>
                {primaryTrustees.map((trustee) => (
                  <option key={trustee.id} value={trustee.id}>
                    {trustee.name}
                  </option>
                ))}
              </Select>
            </div>
          )}
        </>
      )}

      {tab === "assets" && (
        <>
          <div>
            <Label htmlFor="entity-asset-type">Asset Type *</Label>
            <Select id="entity-asset-type" value={values.assetType} onChange={(event) => set("assetType", event.target.value, "type")} error={errors.type}>
              {ASSET_TYPES.map((type) => (
                <option key={type.value} value={type.value}>
                  {type.label}
                </option>
              ))}
            </Select>
            <FieldError id="entity-asset-type" error={errors.type} />
          </div>
          {values.assetType === "custom" && (
            <TextField id="entity-custom-type" label="Custom Asset Type *" value={values.customAssetType} onChange={(text) => set("customAssetType", text)} placeholder="e.g., Cryptocurrency, Domain Name, Intellectual Property" />
          )}
          {values.assetType === "real_estate" && (
            <>
              <TextField id="entity-property-address" label="Property Address" value={values.address} onChange={(text) => set("address", text, "location")} error={errors.location} placeholder="Street address" />
              <div className="grid grid-cols-1 gap-4 sm:grid-cols-3">
                <TextField id="entity-city" label="City" value={values.city} onChange={(text) => set("city", text)} />
                <StateSelect id="entity-state" value={values.state} onChange={(text) => set("state", text)} emptyLabel="State" />
                <TextField id="entity-zip" label="ZIP" value={values.zip} onChange={(text) => set("zip", text)} />
              </div>
            </>
          )}
          {ACCOUNT_ASSET_TYPES.includes(values.assetType) && (
            <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
              <TextField id="entity-institution" label="Institution" value={values.institution} onChange={(text) => set("institution", text)} error={errors.institution} placeholder="Bank/Firm name" />
              <TextField id="entity-account" label="Account Number" value={values.accountNumber} onChange={(text) => set("accountNumber", text, "account_number")} error={errors.account_number} />
            </div>
          )}
          <TextField id="entity-value" label="Value ($)" type="number" min={0} step="0.01" value={values.value} onChange={(text) => set("value", text)} error={errors.value} />
          {(entities?.beneficiaries.length ?? 0) > 0 && (
            <fieldset>
              <legend className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">Allocated To (Beneficiaries)</legend>
              <div className="max-h-32 space-y-1 overflow-y-auto rounded-lg border border-gray-300 p-2 dark:border-gray-600">
                {entities!.beneficiaries.map((beneficiary) => (
                  <label key={beneficiary.id} className="flex items-center gap-2 text-sm text-gray-800 dark:text-gray-200">
                    <input
                      type="checkbox"
                      checked={values.allocation.includes(beneficiary.id)}
                      onChange={(event) =>
                        onValuesChange((current) => ({
                          ...current,
                          allocation: event.target.checked
                            ? [...current.allocation.filter((id) => id !== beneficiary.id), beneficiary.id]
                            : current.allocation.filter((id) => id !== beneficiary.id),
                        }))
                      }
                      className="h-4 w-4"
                    />
                    {beneficiary.name}
                    {beneficiary.is_primary === false ? " (Contingent)" : ""}
                  </label>
                ))}
              </div>
            </fieldset>
          )}
          <TransferWordingSection
            trustId={trustId}
            assetType={values.assetType}
            wording={values.transferWording}
            effectiveDate={values.wordingDate}
            onWordingChange={(wording) => onValuesChange((current) => ({ ...current, transferWording: wording }))}
            onEffectiveDateChange={(day) => onValuesChange((current) => ({ ...current, wordingDate: day }))}
            onError={onPageError}
          />
          <div>
            <TextArea id="entity-notes" label="Description / Notes" value={values.notes} onChange={(text) => set("notes", text, "description")} />
            <FieldError id="entity-notes" error={errors.description} />
          </div>
        </>
      )}

      {tab === "documents" && (
        <>
          <TextField id="entity-document-name" label="Document Name *" value={values.name} onChange={(text) => onValuesChange((current) => ({ ...current, name: text }))} error={errors.name} placeholder="Document name" />
          <div>
            <span id="entity-file-label" className="mb-1 block text-sm font-medium text-gray-700 dark:text-gray-300">
              Upload File *
            </span>
            <div className="flex min-w-0 items-center gap-3">
              <button
                type="button"
                aria-labelledby="entity-file-label entity-file-button"
                id="entity-file-button"
                onClick={() => void chooseFile()}
                className="shrink-0 rounded-lg border border-gray-300 px-3 py-2 text-sm text-gray-800 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-100 dark:hover:bg-gray-700"
              >
                Choose File
              </button>
              <span className="min-w-0 truncate text-sm text-gray-600 dark:text-gray-300" title={values.filePath || undefined}>
                {values.filePath || (editing && (editing.record as { file_path?: string | null }).file_path) || "No file chosen"}
              </span>
            </div>
          </div>
          <div className="flex items-center gap-2">
            <input id="entity-notarized" type="checkbox" checked={values.isNotarized} onChange={(event) => set("isNotarized", event.target.checked, "is_notarized")} className="h-4 w-4" />
            <label htmlFor="entity-notarized" className="text-sm text-gray-700 dark:text-gray-300">
              Notarized
            </label>
          </div>
        </>
      )}

      {tab === "meeting_minutes" && (
        <div className="space-y-4 rounded-lg border border-gray-200 p-4 dark:border-gray-700">
          <TextField id="meeting-name" label="Meeting Name" value={values.meetingName} onChange={(text) => set("meetingName", text, "meeting_name")} placeholder="e.g., Q1 2026 Review, Annual Trust Meeting" />
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <TextField id="meeting-date" label="Meeting Date" type="date" value={values.name} onChange={(text) => set("name", text, "meeting_date")} error={errors.meeting_date} />
            <TextField id="meeting-time" label="Meeting Time" type="time" value={values.meetingTime} onChange={(text) => set("meetingTime", text, "meeting_time")} />
          </div>
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <TextField id="meeting-type" label="Meeting Type" value={values.meetingType} onChange={(text) => set("meetingType", text, "meeting_type")} placeholder="Regular, Special, etc." />
            <TextField id="meeting-location" label="Location" value={values.location} onChange={(text) => set("location", text)} />
          </div>
          <TextField id="meeting-attendees" label="Attendees (comma-separated)" value={values.attendees} onChange={(text) => set("attendees", text)} placeholder="Jane Doe, John Smith" />
          <TextArea id="meeting-agenda" label="Agenda" value={values.agenda} onChange={(text) => set("agenda", text)} />
          <TextArea id="meeting-discussion" label="Discussion" value={values.discussion} onChange={(text) => set("discussion", text)} placeholder="Key discussion points..." />
          <TextArea id="meeting-decisions" label="Decisions" value={values.decisions} onChange={(text) => set("decisions", text)} placeholder="Decisions made during the meeting..." />
          <TextArea id="meeting-action-items" label="Action Items" value={values.actionItems} onChange={(text) => set("actionItems", text, "action_items")} placeholder="Action items and responsible parties..." />
          <TextArea id="meeting-notes" label="Notes" value={values.meetingNotes} onChange={(text) => set("meetingNotes", text, "notes")} placeholder="Additional notes..." />
          <div className="grid grid-cols-1 gap-4 sm:grid-cols-2">
            <TextField id="meeting-conducted-by" label="Conducted By" value={values.conductedBy} onChange={(text) => set("conductedBy", text, "conducted_by")} placeholder="Chairperson, Secretary..." />
            <TextField id="meeting-next" label="Next Meeting" type="date" value={values.nextMeetingDate} onChange={(text) => set("nextMeetingDate", text, "next_meeting_date")} />
          </div>
          <div className="grid grid-cols-3 gap-4">
            <TextField id="meeting-votes-for" max={MAX_VOTES} label="Votes For" type="number" min={0} value={values.votesFor} onChange={(text) => set("votesFor", text, "votes_for")} error={errors.votes_for} />
            <TextField id="meeting-votes-against" max={MAX_VOTES} label="Votes Against" type="number" min={0} value={values.votesAgainst} onChange={(text) => set("votesAgainst", text, "votes_against")} error={errors.votes_against} />
            <TextField id="meeting-votes-abstain" max={MAX_VOTES} label="Abstain" type="number" min={0} value={values.votesAbstain} onChange={(text) => set("votesAbstain", text, "votes_abstain")} error={errors.votes_abstain} />
          </div>
        </div>
      )}

      {saveFailure && <SaveFailureNote error={saveFailure} resending={saving} onRetry={() => void submit()} />}
      <div className="flex gap-3">
        <button
          type="submit"
          disabled={saving || values.name === ""}
          className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
        >
          {editing ? "Update" : "Save"}
        </button>
        <button
          type="button"
          onClick={onCancel}
          className="rounded-lg border border-gray-300 px-4 py-2 text-gray-700 hover:bg-gray-100 dark:border-gray-600 dark:text-gray-200 dark:hover:bg-gray-700"
        >
          Cancel
        </button>
      </div>
    </form>
  );
}
