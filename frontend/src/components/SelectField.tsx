import type { SelectHTMLAttributes } from "react";

type SelectFieldProps = SelectHTMLAttributes<HTMLSelectElement> & { wrapperClassName?: string };

// The window's web view paints native selects light whatever the page's colours, which leaves
// white option text unreadable in dark mode; drawn by the page, the select follows its scheme.
export default function SelectField({ wrapperClassName, className, children, ...props }: SelectFieldProps) {
  return (
    <div className={`relative ${wrapperClassName ?? ""}`}>
      <select {...props} className={`${className ?? ""} appearance-none pr-8`}>
        {children}
      </select>
      <span
        aria-hidden="true"
        className="pointer-events-none absolute inset-y-0 right-3 flex items-center text-gray-500 dark:text-gray-300"
      >
        ▾
      </span>
    </div>
  );
}
