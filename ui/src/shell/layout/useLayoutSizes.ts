import { useState } from 'react';
import { layoutSizesFor, type LayoutSizes } from './sizes';

/** Measured once when the frame mounts; the frame mounts again on each path. */
export function useLayoutSizes(): LayoutSizes {
  const [sizes] = useState(() => layoutSizesFor(window.innerWidth));
  return sizes;
}
