import { useState, type FormEvent } from "react";
import { useNavigate, useParams } from "react-router";
import * as commands from "../../api/commands";
import type { Amendment } from "../../api/types";
import MessageDialog from "../../components/MessageDialog";
import { useSingleFlight } from "../../lib/useSingleFlight";

const inputClass =
  "w-full rounded-lg border border-gray-300 bg-white px-3 py-2 text-gray-900 dark:border-gray-600 dark:bg-gray-700 dark:text-white";

export default function NewAmendmentPage() {
  const { trustId = "" } = useParams();
  const navigate = useNavigate();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [effectiveDate, setEffectiveDate] = useState("");
  const [creating, runCreate] = useSingleFlight();
  const [failed, setFailed] = useState(false);

  async function submit(event: FormEvent) {
    event.preventDefault();
    if (name.trim() === "") return;
    await runCreate(async () => {
      let amendment: Amendment;
      try {
        amendment = await commands.createAmendment({
          trustId,
          name,
          description: description === "" ? null : description,
          effectiveDate: effectiveDate === "" ? null : effectiveDate,
        });
      } catch (error) {
        console.error("Failed to create amendment:", error);
        setFailed(true);
        return;
      }
      navigate(`/trust/${trustId}/amendments/${amendment.id}`);
    });
  }

  return (
    <div className="mx-auto max-w-2xl rounded-lg bg-white p-6 shadow dark:bg-gray-800">
      <h2 className="mb-6 text-2xl font-bold">Create Amendment</h2>
      <form onSubmit={(event) => void submit(event)} className="space-y-4">
        <div>
          <label htmlFor="amendment-name" className="mb-1 block font-medium">
            Name *
          </label>
          <input
            id="amendment-name"
            type="text"
            required
            value={name}
            onChange={(event) => setName(event.target.value)}
            placeholder="e.g., First Amendment 2026"
            className={inputClass}
          />
        </div>
        <div>
          <label htmlFor="amendment-description" className="mb-1 block font-medium">
            Description
          </label>
          <textarea
            id="amendment-description"
            rows={3}
            value={description}
            onChange={(event) => setDescription(event.target.value)}
            placeholder="Describe the purpose of this amendment"
            className={inputClass}
          />
        </div>
        <div>
          <label htmlFor="amendment-effective-date" className="mb-1 block font-medium">
            Effective Date
          </label>
          <input
            id="amendment-effective-date"
            type="date"
            value={effectiveDate}
            onChange={(event) => setEffectiveDate(event.target.value)}
            className={inputClass}
          />
        </div>
        <div className="flex justify-end gap-3 pt-2">
          <button
            type="button"
            onClick={() => navigate(`/trust/${trustId}/amendments`)}
            className="rounded-lg border border-gray-300 px-4 py-2 hover:bg-gray-50 dark:border-gray-600 dark:hover:bg-gray-700"
          >
            Cancel
          </button>
          <button
            type="submit"
            disabled={creating || name.trim() === ""}
            className="rounded-lg bg-blue-600 px-4 py-2 text-white hover:bg-blue-700 disabled:cursor-not-allowed disabled:opacity-50"
          >
            {creating ? "Creating..." : "Create Amendment"}
          </button>
        </div>
      </form>
      <MessageDialog
        isOpen={failed}
        onClose={() => setFailed(false)}
        title="Error"
        message="Failed to create amendment"
        icon="error"
      />
    </div>
  );
}
