import type { Asset, Beneficiary, Document, MeetingMinute, Representative, Trustee, TrustProtector } from "../../api/types";
import { formatMoney } from "../../lib/formatting";
import type { EntityRecord } from "../entities/entityForm";
import { maskValue, meetingDay, type EntityTab } from "./detailText";
import { RevealToggle } from "./RevealLine";

export interface EntityCardProps {
  tab: EntityTab;
  entity: EntityRecord;
  revealed: Readonly<Record<string, boolean>>;
  onToggleReveal: (key: string) => void;
  allocationNames: string | undefined;
  onHistory: () => void;
  onEdit: () => void;
  onDelete: () => void;
  onTransferWording: () => void;
}

const CONTACT_LINES = [
  { field: "email", label: "Email:", keep: 4 },
  { field: "phone", label: "Phone:", keep: 4 },
  { field: "address", label: "Address:", keep: 6 },
  { field: "account_number", label: "Account:", keep: 4 },
] as const;

const BUTTON = "rounded px-2 py-1 text-sm hover:bg-gray-100 dark:hover:bg-gray-700";

export default function EntityCard({
  tab,
  entity,
  revealed,
  onToggleReveal,
  allocationNames,
  onHistory,
  onEdit,
  onDelete,
  onTransferWording,
}: EntityCardProps) {
  const title = entity.name || (tab === "meeting_minutes" ? "Unnamed Meeting" : "Unnamed");
  const fields = entity as unknown as Record<string, unknown>;
  const hasContact = tab !== "documents" && tab !== "meeting_minutes";

  return (
    <article
      aria-label={title}
      className="min-w-0 rounded-lg border border-gray-200 bg-white p-4 shadow-sm dark:border-gray-700 dark:bg-gray-800"
    >
      <div className="flex flex-wrap items-start justify-between gap-2">
        <h3 className="min-w-0 break-words font-semibold text-gray-900 dark:text-white">{title}</h3>
        <div className="flex shrink-0 flex-wrap gap-1">
          {tab === "grantors" && (
            <button type="button" onClick={onHistory} className={`${BUTTON} text-purple-700 dark:text-purple-300`}>
              History
            </button>
          )}
          {tab === "assets" && (
            <button type="button" onClick={onTransferWording} className={`${BUTTON} text-green-700 dark:text-green-300`}>
              Transfer wording
            </button>
          )}
          <button type="button" onClick={onEdit} className={`${BUTTON} text-blue-700 dark:text-blue-300`}>
            Edit
          </button>
          <button type="button" onClick={onDelete} className={`${BUTTON} text-red-700 dark:text-red-300`}>
            Delete
          </button>
        </div>
      </div>

      <div className="mt-2 space-y-1 text-sm text-gray-700 dark:text-gray-300">
        {tab === "meeting_minutes" && <MeetingLines meeting={entity as MeetingMinute} />}

        {tab === "assets" && (entity as Asset).value !== null && (entity as Asset).value !== 0 && (
          <p>Value: {formatMoney((entity as Asset).value!)}</p>
        )}

        {tab === "documents" && <DocumentLines document={entity as Document} />}

        {hasContact &&
          CONTACT_LINES.map(({ field, label, keep }) => {
            const value = fields[field];
            if (typeof value !== "string" || value === "") return null;
            const key = `${entity.id}-${field}`;
            const shown = revealed[key] === true;
            return (
              <p key={field} className="flex min-w-0 items-center gap-2">
                <span className="shrink-0">{label}</span>
                <span className="min-w-0 break-all font-mono">{shown ? value : maskValue(value, keep)}</span>
                <RevealToggle revealed={shown} onToggle={() => onToggleReveal(key)} label={`${label.slice(0, -1)} of ${title}`} />
              </p>
            );
          })}

        {tab === "trustees" && (entity as Trustee).role && (
          <p>
            Role: {(entity as Trustee).role!.replace("_", " ")}
            {(entity as Trustee).compensation ? ` | Compensation: ${(entity as Trustee).compensation}` : ""}
          </p>
        )}

        {tab === "beneficiaries" && <BeneficiaryLines beneficiary={entity as Beneficiary} />}

        {tab === "assets" && (allocationNames || (entity as Asset).allocated_to) && (
          <p>Allocated to: {allocationNames || (entity as Asset).allocated_to}</p>
        )}

        {tab === "representatives" && (entity as Representative).authority && (
          <p>Authority: {(entity as Representative).authority}</p>
        )}

        {tab === "trust_protectors" && (
          <>
            {(entity as TrustProtector).powers && <p>Powers: {(entity as TrustProtector).powers}</p>}
            {(entity as TrustProtector).conditions && <p>Conditions: {(entity as TrustProtector).conditions}</p>}
          </>
        )}
      </div>
    </article>
  );
}

function MeetingLines({ meeting }: { meeting: MeetingMinute }) {
  return (
    <>
      <p>
        {meetingDay(meeting.meeting_date)}
        {meeting.meeting_time ? ` at ${meeting.meeting_time}` : ""}
      </p>
      {meeting.meeting_type && <p>Type: {meeting.meeting_type}</p>}
      {meeting.location && <p>Location: {meeting.location}</p>}
      {meeting.attendees && <p>Attendees: {meeting.attendees}</p>}
      {meeting.conducted_by && <p>Conducted by: {meeting.conducted_by}</p>}
      {meeting.votes_for !== null && meeting.votes_for !== undefined && (
        <p>
          Votes: {meeting.votes_for} for / {meeting.votes_against ?? 0} against / {meeting.votes_abstain ?? 0} abstain
        </p>
      )}
    </>
  );
}

function DocumentLines({ document }: { document: Document }) {
  return (
    <>
      {document.file_path && (
        <p className="truncate" title={document.file_path}>
          File: {document.file_path}
        </p>
      )}
      {document.is_notarized === true && <p className="text-green-700 dark:text-green-400">✓ Notarized</p>}
    </>
  );
}

function BeneficiaryLines({ beneficiary }: { beneficiary: Beneficiary }) {
  const primary = beneficiary.is_primary !== false;
  return (
    <p className="flex flex-wrap items-center gap-2">
      <span
        className={`rounded px-2 py-0.5 text-xs font-medium ${
          primary
            ? "bg-blue-100 text-blue-800 dark:bg-blue-900/60 dark:text-blue-200"
            : "bg-yellow-100 text-yellow-800 dark:bg-yellow-900/60 dark:text-yellow-200"
        }`}
      >
        {primary ? "Primary" : "Contingent"}
      </span>
      {beneficiary.conditions && <span>{beneficiary.conditions}</span>}
    </p>
  );
}
