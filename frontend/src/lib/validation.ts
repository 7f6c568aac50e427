import { z } from "zod";
import { isValidUsState } from "./states";

// The entity forms' rules. Every rule lets an absent value pass unless it is required; the forms
// hand an empty text over as absent.

const anyText = z.string().optional();

const requiredName = (emptyMessage: string) =>
  z.string({ required_error: emptyMessage }).min(1, emptyMessage).min(2, "Name must be at least 2 characters");

const digitCount = (text: string) => text.replace(/\D/g, "").length;

export const personFields = {
  name: requiredName("Name is required"),
  email: z.union([z.literal(""), z.string().email("Invalid email address")]).optional(),
  phone: z
    .string()
    .refine((text) => text === "" || (digitCount(text) >= 10 && digitCount(text) <= 15), {
      message: "Phone must be 10-15 digits (include country code for non-US numbers)",
    })
    .optional(),
  address: anyText,
  city: anyText,
  state: z
    .string()
    .refine((text) => text === "" || isValidUsState(text), {
      message: "Must be a valid US state (2-letter code, abbreviation, or full name)",
    })
    .optional(),
  zip: z
    .string()
    .refine((text) => text === "" || text.toLowerCase() === "exempt" || /^\d{5}(-\d{4})?$/.test(text), {
      message: 'Must be 5-digit ZIP, ZIP+4 format, or "exempt"',
    })
    .optional(),
};

export const grantorSchema = z.object({ ...personFields, conditions: anyText });

export const trusteeSchema = z.object({
  ...personFields,
  role: z
    .enum(["primary", "successor", "co_trustee"], {
      errorMap: () => ({ message: "Role must be primary, successor, or co-trustee" }),
    })
    .optional(),
  compensation: anyText,
  successor_for: anyText,
});

export const beneficiarySchema = z.object({
  ...personFields,
  relationship: anyText,
  conditions: anyText,
  date_of_birth: anyText,
  percentage: z
    .number()
    .min(0, "Percentage cannot be negative")
    .max(100, "Percentage cannot exceed 100")
    .nullable()
    .optional(),
  is_primary: z.boolean().optional(),
});

export const representativeSchema = z.object({ ...personFields, authority: anyText });

export const trustProtectorSchema = z.object({ ...personFields, powers: anyText, conditions: anyText });

export const assetSchema = z.object({
  name: personFields.name,
  type: z.string({ required_error: "Asset type is required" }).min(1, "Asset type is required"),
  value: z.number().min(0, "Value cannot be negative").nullable().optional(),
  description: anyText,
  account_number: anyText,
  institution: anyText,
  location: anyText,
  notes: anyText,
  allocated_to: z.string().nullable().optional(),
});

export const documentSchema = z.object({
  name: requiredName("Document name is required"),
  type: anyText,
  is_notarized: z.boolean().optional(),
});

/** The largest count a meeting's vote columns hold (a signed 32-bit whole number). */
export const MAX_VOTES = 2147483647;

const votes = z
  .number()
  .int("Must be a whole number")
  .min(0, "Cannot be negative")
  .max(MAX_VOTES, `Cannot exceed ${MAX_VOTES}`)
  .nullable()
  .optional();

export const meetingMinuteSchema = z.object({
  meeting_date: z.string({ required_error: "Meeting date is required" }).min(1, "Meeting date is required"),
  meeting_name: anyText,
  meeting_time: anyText,
  meeting_type: anyText,
  location: anyText,
  attendees: anyText,
  agenda: anyText,
  discussion: anyText,
  decisions: anyText,
  votes_for: votes,
  votes_against: votes,
  votes_abstain: votes,
  action_items: anyText,
  next_meeting_date: anyText,
  conducted_by: anyText,
  notes: anyText,
});

const TAX_ID_FORMATS = { ein: /^\d{2}-\d{7}$/, ssn: /^\d{3}-\d{2}-\d{4}$/ } as const;

// The format rule runs after the required rule, so an empty value gets both messages; an invalid
// type stops the object before it, so then it does not run.
export const taxIdSchema = z
  .object({
    type: z.enum(["ein", "ssn"], { errorMap: () => ({ message: "Select EIN or SSN" }) }),
    value: z.string({ required_error: "Tax ID is required" }).min(1, "Tax ID is required"),
  })
  .superRefine((taxId, context) => {
    if (!TAX_ID_FORMATS[taxId.type].test(taxId.value)) {
      context.addIssue({
        code: z.ZodIssueCode.custom,
        path: ["value"],
        message: "Invalid format (EIN: XX-XXXXXXX, SSN: XXX-XX-XXXX)",
      });
    }
  });

export interface FieldIssue {
  field: string;
  message: string;
}

export type SafeCheck = { success: true } | { success: false; issues: FieldIssue[] };

/** Applies a schema and returns success or every issue in key order. */
export function check(schema: z.ZodTypeAny, value: unknown): SafeCheck {
  const result = schema.safeParse(value);
  if (result.success) return { success: true };
  return {
    success: false,
    issues: result.error.issues.map((issue) => ({ field: String(issue.path[0] ?? ""), message: issue.message })),
  };
}

/** The first message of each failing field, which is what the forms show. */
export function firstMessages(issues: FieldIssue[]): Record<string, string> {
  const messages: Record<string, string> = {};
  for (const issue of issues) {
    if (!(issue.field in messages)) messages[issue.field] = issue.message;
  }
  return messages;
}
