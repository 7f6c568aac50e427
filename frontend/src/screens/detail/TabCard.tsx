export interface TabCardProps {
  title: string;
  // Null while the count is not known (not loaded, or its load failed): no number is shown.
  count: number | null;
  icon: string;
  isActive: boolean;
  onClick: () => void;
}

export default function TabCard({ title, count, icon, isActive, onClick }: TabCardProps) {
  return (
    <button
      type="button"
      onClick={onClick}
      aria-pressed={isActive}
      data-tab={title}
      className={`flex min-w-0 items-center gap-2 rounded-lg border p-3 text-left ${
        isActive
          ? "border-blue-500 bg-blue-50 dark:border-blue-400 dark:bg-blue-900/40"
          : "border-gray-200 bg-white hover:border-gray-300 dark:border-gray-700 dark:bg-gray-800 dark:hover:border-gray-500"
      }`}
    >
      <span aria-hidden="true" className="text-xl">
        {icon}
      </span>
      <span className="min-w-0">
        <span className="block truncate text-sm font-medium text-gray-900 dark:text-gray-100">{title}</span>
        <span className="block text-xs text-gray-600 dark:text-gray-300">{count === null ? "—" : `${count} items`}</span>
      </span>
    </button>
  );
}
