import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App";
import CloseDialog from "./components/CloseDialog";
import "./index.css";
import { installCloseRequest } from "./lib/closeRequest";
import { installPendingSaves } from "./lib/pendingSaves";

installPendingSaves();
installCloseRequest();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
    <CloseDialog />
  </StrictMode>,
);
