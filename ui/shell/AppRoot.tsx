import { Suspense, useEffect } from "react";
import { statusStore, useStatusStore } from "../stores/status";
import { applyTheme, warmFonts } from "../theme";
import { LoadingState, installFocusClear, installTooltips, ToastArea } from "../kit";
import { MandatoryUpdateScreen } from "./MandatoryUpdateScreen";
import type { UpdateStatus } from "../api/types";
import { chooseRoute, START_FAILED_PREFIX, type RouteName } from "./routing";
import { whenIdle } from "../kit/lazy";
import { MainShellScreen, mainShellModule, routeScreens } from "./screens";
import { useRootEvents } from "./use-events";
import "./shell.css";

/** The interface's root: loads the status, holds the page-wide subscriptions and shows exactly one screen. */
export function AppRoot() {
  const status = useStatusStore((s) => s.status);
  const loading = useStatusStore((s) => s.loading);
  const error = useStatusStore((s) => s.error);
  const update = useStatusStore((s) => s.update);
  const updateFailure = useStatusStore((s) => s.updateFailure);
  const theme = status?.settings?.theme;

  useEffect(() => applyTheme(theme), [theme]);
  useEffect(() => installTooltips(), []);
  useEffect(() => installFocusClear(), []);
  useEffect(() => {
    void statusStore.getState().refresh();
  }, []);
  useRootEvents();

  const route = chooseRoute({ loading, update, status, updateFailure });
  // Once the unlock screen is up, the unlocked layout's code loads and its
  // fonts are looked up in idle time, and in a later idle time the layout is
  // drawn once out of sight, so unlocking waits for none of it.
  useEffect(() => {
    if (route !== "unlock") return undefined;
    let stopWarm: (() => void) | undefined;
    let left = false;
    const stopLoad = whenIdle(() => {
      // The screen's own load, so that its first render draws it at once.
      void MainShellScreen.preload();
      mainShellModule.load().then(
        ({ warmUnlockedLayout }) => {
          if (!left) stopWarm = warmUnlockedLayout();
        },
        () => undefined, // the main screen loads it again
      );
      warmFonts();
    });
    return () => {
      left = true;
      stopLoad();
      stopWarm?.();
    };
  }, [route]);
  return (
    <div className="ts-app" data-started="true" data-route={route}>
      <RouteScreen key={route} route={route} update={update} error={error} />
      <ToastArea />
    </div>
  );
}

interface RouteScreenProps {
  route: RouteName;
  update: UpdateStatus | null;
  error: string | null;
}

// Keyed by the route, so a screen starts afresh whenever the rule changes.
function RouteScreen({ route, update, error }: RouteScreenProps) {
  switch (route) {
    case "loading":
      return <LoadingState label="Iniciando" />;
    case "mandatory-update":
      return <MandatoryUpdateScreen update={update!} />;
    case "start-failed":
      return (
        <div className="ts-shell-center">
          <p role="alert">{`${START_FAILED_PREFIX}${error ?? ""}`}</p>
        </div>
      );
    default: {
      const Screen = routeScreens[route];
      return (
        <Suspense fallback={<LoadingState label="Carregando" />}>
          <Screen />
        </Suspense>
      );
    }
  }
}
