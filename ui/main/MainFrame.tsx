import type { ReactNode, Ref } from "react";
import { Sidebar } from "./Sidebar";

/**
 * The unlocked window's outline: the sidebar, and the column with what sits
 * over the content (`top`) and the content area. The main screen and its
 * warm-up drawing share it, so the warm-up lays out what the screen will.
 */
export function MainFrame({ screen, column, top, children }: { screen: string; column?: Ref<HTMLElement>; top: ReactNode; children: ReactNode }) {
  return (
    <div className="ts-main" data-screen={screen}>
      <Sidebar />
      <main ref={column} className="ts-main-column">
        {top}
        <div className="ts-main-content">{children}</div>
      </main>
    </div>
  );
}
