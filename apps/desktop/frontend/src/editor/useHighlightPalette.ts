import { useEffect, useState } from 'react';
import { ListBlockHighlightColors } from '../bridge/appBridge';
import type { BlockHighlightColor } from '../bridge/bindingModels';

/** The palette offered for colouring paragraphs, loaded when the toolbar appears. */
export function useHighlightPalette(): BlockHighlightColor[] {
  const [palette, setPalette] = useState<BlockHighlightColor[]>([]);
  useEffect(() => {
    let active = true;
    ListBlockHighlightColors()
      .then((colors) => {
        if (active) {
          setPalette(colors);
        }
      })
      .catch((error: unknown) => {
        console.error('load block highlight colors failed', error);
      });
    return () => {
      active = false;
    };
  }, []);
  return palette;
}
