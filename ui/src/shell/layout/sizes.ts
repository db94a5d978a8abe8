// Size steps of the desktop frame by viewport width.
export interface LayoutSizes {
  sidebarWidth: number;
  collapsedWidth: number;
  contentMargin: number;
  headerHeight: number;
}

export function layoutSizesFor(width: number): LayoutSizes {
  if (width < 1280) return { sidebarWidth: 200, collapsedWidth: 64, contentMargin: 12, headerHeight: 56 };
  if (width < 1440) return { sidebarWidth: 220, collapsedWidth: 72, contentMargin: 16, headerHeight: 60 };
  return { sidebarWidth: 260, collapsedWidth: 80, contentMargin: 24, headerHeight: 64 };
}
