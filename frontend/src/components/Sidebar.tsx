import { useLocation, useNavigate } from "react-router";
import { useAppStore } from "../stores/appStore";
import DarkModeToggle from "./DarkModeToggle";

export const NAV_ITEMS = [
  { id: "dashboard", label: "Dashboard", icon: "📊", path: "/" },
  { id: "trusts", label: "Trusts", icon: "📁", path: "/trusts" },
  { id: "settings", label: "Settings", icon: "⚙️", path: "/settings" },
] as const;

export default function Sidebar() {
  const collapsed = useAppStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useAppStore((s) => s.toggleSidebar);
  const navigate = useNavigate();
  const { pathname } = useLocation();

  return (
    <nav
      aria-label="Main"
      className={`fixed left-0 top-0 flex h-full flex-col bg-gray-900 text-white transition-all duration-300 dark:bg-gray-800 dark:text-gray-100 ${
        collapsed ? "w-16" : "w-64"
      }`}
    >
      <div className="flex items-center justify-between p-4">
        {!collapsed && <span className="text-xl font-bold">Keldravine</span>}
        <button
          type="button"
          onClick={toggleSidebar}
          title={collapsed ? "Expand" : "Collapse"}
          aria-label={collapsed ? "Expand" : "Collapse"}
          className="rounded px-2 py-1 hover:bg-gray-800 dark:hover:bg-gray-700"
        >
          {collapsed ? "→" : "←"}
        </button>
      </div>
      <ul className="flex-1 space-y-1 px-2">
        {NAV_ITEMS.map((item) => {
          const current = pathname === item.path;
          return (
            <li key={item.id}>
              <button
                type="button"
                onClick={() => navigate(item.path)}
                aria-current={current ? "page" : undefined}
                aria-label={collapsed ? item.label : undefined}
                title={collapsed ? item.label : undefined}
                className={`flex w-full items-center gap-3 rounded px-3 py-2 text-left hover:bg-gray-800 dark:hover:bg-gray-700 ${
                  current ? "bg-gray-800 dark:bg-gray-700" : ""
                }`}
              >
                <span aria-hidden="true">{item.icon}</span>
                {!collapsed && <span>{item.label}</span>}
              </button>
            </li>
          );
        })}
      </ul>
      <div className={collapsed ? "absolute bottom-4 right-2" : "flex justify-end p-4"}>
        <DarkModeToggle />
      </div>
    </nav>
  );
}
