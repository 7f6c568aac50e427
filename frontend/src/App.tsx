import { useEffect, useState } from "react";
import { BrowserRouter, Navigate, Route, Routes } from "react-router";
import PageLayout from "./components/PageLayout";
import { useAppStore } from "./stores/appStore";
import AmendmentDetailPage from "./screens/amendments/AmendmentDetailPage";
import AmendmentsPage from "./screens/amendments/AmendmentsPage";
import NewAmendmentPage from "./screens/amendments/NewAmendmentPage";
import TrustDetailPage from "./screens/detail/TrustDetailPage";
import LockScreen from "./screens/security/LockScreen";
import PassphraseSetupScreen from "./screens/security/PassphraseSetupScreen";
import RecoveryScreen from "./screens/security/RecoveryScreen";
import { useInactivityLock } from "./screens/security/useInactivityLock";
import SettingsPage from "./screens/settings/SettingsPage";
import DashboardPage from "./screens/trusts/DashboardPage";
import TrustsPage from "./screens/trusts/TrustsPage";
import GrantorVersionsPage from "./screens/versions/GrantorVersionsPage";
import CreateTrustWizard from "./screens/wizard/CreateTrustWizard";

const doNothing = () => {};

function RoutedScreens() {
  return (
    <Routes>
      <Route path="/" element={<PageLayout title="Dashboard"><DashboardPage /></PageLayout>} />
      <Route path="/trusts" element={<PageLayout title="Trusts"><TrustsPage /></PageLayout>} />
      <Route path="/trusts/new" element={<PageLayout title="Create Trust"><CreateTrustWizard /></PageLayout>} />
      <Route path="/trusts/:id" element={<TrustDetailPage />} />
      <Route path="/trust/:trustId/amendments" element={<PageLayout title="Amendments"><AmendmentsPage /></PageLayout>} />
      <Route
        path="/trust/:trustId/amendments/new"
        element={<PageLayout title="New Amendment"><NewAmendmentPage /></PageLayout>}
      />
      <Route
        path="/trust/:trustId/amendments/:amendmentId"
        element={<PageLayout title="Edit Amendment"><AmendmentDetailPage /></PageLayout>}
      />
      <Route
        path="/trust/:trustId/versions/:grantorId"
        element={<PageLayout title="Grantor Version History"><GrantorVersionsPage /></PageLayout>}
      />
      <Route path="/settings" element={<SettingsPage />} />
      <Route path="*" element={<Navigate to="/" replace />} />
    </Routes>
  );
}

export default function App() {
  const isInitialized = useAppStore((s) => s.isInitialized);
  const hasPassphrase = useAppStore((s) => s.hasPassphrase);
  const isLocked = useAppStore((s) => s.isLocked);
  const appLockEnabled = useAppStore((s) => s.appLockEnabled);
  const backendLocked = useAppStore((s) => s.backendLocked);
  const isDarkMode = useAppStore((s) => s.isDarkMode);
  const initSecurity = useAppStore((s) => s.initSecurity);
  const [recovering, setRecovering] = useState(false);
  const [settingUp, setSettingUp] = useState(false);

  useEffect(() => {
    void initSecurity();
  }, [initSecurity]);

  useInactivityLock();

  // Only leaving the set-up screen clears the flag, so the screen stays after the passphrase is set.
  // The gate itself reads "no passphrase" in the same render: the pages must not paint (nor
  // start their loads) for the one frame before the flag is latched.
  const noPassphrase = isInitialized && !hasPassphrase;
  useEffect(() => {
    if (noPassphrase) setSettingUp(true);
  }, [noPassphrase]);

  if (recovering) {
    return <RecoveryScreen onComplete={() => setRecovering(false)} onCancel={() => setRecovering(false)} />;
  }
  if (!isInitialized) {
    return (
      <main data-screen="loading" className="flex min-h-screen items-center justify-center bg-slate-900 text-white">
        <p className="text-xl">Loading...</p>
      </main>
    );
  }
  if (settingUp || noPassphrase) return <PassphraseSetupScreen onComplete={() => setSettingUp(false)} />;
  if (isLocked && hasPassphrase && (appLockEnabled || backendLocked)) {
    return <LockScreen onUnlock={doNothing} onForgotPassphrase={() => setRecovering(true)} />;
  }
  return (
    <div className={`min-h-screen${isDarkMode ? " dark" : ""}`}>
      <BrowserRouter>
        <RoutedScreens />
      </BrowserRouter>
    </div>
  );
}
