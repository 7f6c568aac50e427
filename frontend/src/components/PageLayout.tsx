import type { ReactNode } from "react";
import { useAppStore } from "../stores/appStore";
import { PadlockIcon } from "./icons";
import Sidebar from "./Sidebar";

export default function PageLayout({ title, children }: { title: string; children: ReactNode }) {
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const lock = useAppStore((s) => s.lock);

  return (
    <div className="flex min-h-screen bg-gray-100 dark:bg-gray-900">
      <Sidebar />
      <div className={`flex min-w-0 flex-1 flex-col transition-all duration-300 ${collapsed ? "ml-16" : "ml-64"}`}>
        <header className="flex items-center justify-between border-b border-gray-200 bg-white px-6 py-4 dark:border-gray-700 dark:bg-gray-800">
          <h1 className="text-2xl font-semibold text-gray-900 dark:text-white">{title}</h1>
          {hasPassphrase && (
            <button
              type="button"
              onClick={() => void lock()}
              title="Lock App"
              aria-label="Lock App"
              className="flex items-center gap-2 rounded-lg px-3 py-2 text-gray-700 hover:bg-gray-100 dark:text-gray-200 dark:hover:bg-gray-700"
            >
              <PadlockIcon size={20} />
              <span className="hidden sm:inline">Lock</span>
            </button>
          )}
        </header>
        <main className="p-6 text-gray-900 dark:text-gray-100">{children}</main>
      </div>
    </div>
  );
}
