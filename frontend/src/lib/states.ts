// The states that the state selects offer, and the wider set of texts that the state check accepts.

/** The 50 states, code to name, in alphabetical order of the names. */
export const US_STATES: Readonly<Record<string, string>> = {
  AL: "Alabama", AK: "Alaska", AZ: "Arizona", AR: "Arkansas", CA: "California", CO: "Colorado",
  CT: "Connecticut", DE: "Delaware", FL: "Florida", GA: "Georgia", HI: "Hawaii", ID: "Idaho",
  IL: "Illinois", IN: "Indiana", IA: "Iowa", KS: "Kansas", KY: "Kentucky", LA: "Louisiana",
  ME: "Maine", MD: "Maryland", MA: "Massachusetts", MI: "Michigan", MN: "Minnesota",
  MS: "Mississippi", MO: "Missouri", MT: "Montana", NE: "Nebraska", NV: "Nevada",
  NH: "New Hampshire", NJ: "New Jersey", NM: "New Mexico", NY: "New York", NC: "North Carolina",
  ND: "North Dakota", OH: "Ohio", OK: "Oklahoma", OR: "Oregon", PA: "Pennsylvania",
  RI: "Rhode Island", SC: "South Carolina", SD: "South Dakota", TN: "Tennessee", TX: "Texas",
  UT: "Utah", VT: "Vermont", VA: "Virginia", WA: "Washington", WV: "West Virginia",
  WI: "Wisconsin", WY: "Wyoming",
};

const DISTRICT_AND_TERRITORIES: Readonly<Record<string, string>> = {
  DC: "District of Columbia", PR: "Puerto Rico", VI: "Virgin Islands", GU: "Guam",
  MP: "Northern Mariana Islands", AS: "American Samoa",
};

export const STATE_CODES: ReadonlySet<string> = new Set([
  ...Object.keys(US_STATES),
  ...Object.keys(DISTRICT_AND_TERRITORIES),
]);

export const STATE_NAMES: ReadonlySet<string> = new Set(
  [...Object.values(US_STATES), ...Object.values(DISTRICT_AND_TERRITORIES)].map((name) => name.toLowerCase()),
);

export const STATE_ABBREVIATIONS: ReadonlySet<string> = new Set([
  "ala", "alas", "ariz", "ark", "cal", "colo", "conn", "del", "fla", "ga", "haw", "ida", "ill", "ind",
  "kans", "kan", "ky", "kent", "la", "me", "md", "mass", "mich", "minn", "miss", "mo", "mont", "neb",
  "nev", "nh", "nj", "nm", "nmex", "ny", "nc", "nd", "ndak", "oh", "okla", "ore", "oreg", "pa", "ri",
  "sc", "sd", "sdak", "tenn", "tex", "ut", "vt", "va", "wash", "wva", "wis", "wisc", "wyo", "dc",
]);

export function isValidUsState(text: string): boolean {
  const value = text.trim();
  if (value === "") return true;
  if (STATE_CODES.has(value.toUpperCase())) return true;
  if (STATE_NAMES.has(value.toLowerCase())) return true;
  return /^[A-Za-z]{2,4}\.?$/.test(value) && STATE_ABBREVIATIONS.has(value.replace(/\.$/, "").toLowerCase());
}
