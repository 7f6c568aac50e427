import { useAppStore } from "../stores/appStore";

export default function DarkModeToggle() {
  const isDarkMode = useAppStore((s) => s.isDarkMode);
  const toggleDarkMode = useAppStore((s) => s.toggleDarkMode);
  const tip = isDarkMode ? "Switch to Light Mode" : "Switch to Dark Mode";
  return (
    <button
      type="button"
      onClick={toggleDarkMode}
      title={tip}
      aria-label={tip}
      className="rounded p-2 text-xl hover:bg-gray-800 dark:hover:bg-gray-700"
    >
      {isDarkMode ? "☀️" : "🌙"}
    </button>
  );
}
