// The look of the wizard's inputs, light and dark. The border colour stands apart so that an
// input with an error gets only the red one.
const inputLook =
  "rounded-lg border bg-white px-3 py-2 text-gray-900 placeholder-gray-500 dark:bg-gray-700 dark:text-white dark:placeholder-gray-400";
const inputBase = `w-full ${inputLook}`;
export const inputClass = `${inputBase} border-gray-300 dark:border-gray-600`;
export const invalidInputClass = `${inputBase} border-red-500`;
/** For inputs that share a row and set their own width. */
export const inlineInputClass = `${inputLook} border-gray-300 dark:border-gray-600`;
export const labelClass = "mb-1 block text-sm font-medium text-gray-700 dark:text-gray-200";
export const noteClass = "font-normal text-gray-500 dark:text-gray-400";
