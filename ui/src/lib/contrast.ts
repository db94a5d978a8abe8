// WCAG contrast arithmetic on "#RRGGBB" colours, and the shade of a colour that reads as text.

/** WCAG relative luminance of "#RRGGBB" (0 for anything shorter). */
export function relativeLuminance(colour: string): number {
  const hex = colour.replace(/^#/, '');
  if (hex.length < 6) return 0;
  const [r, g, b] = [0, 2, 4].map((i) => {
    const v = parseInt(hex.slice(i, i + 2), 16) / 255;
    return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** The WCAG contrast ratio of two "#RRGGBB" colours, 1 to 21. */
export function contrastRatio(a: string, b: string): number {
  const [hi, lo] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

/** The kit's light grey fill, the darkest ground light text colours stand on. */
export const KIT_FILL = '#F5F5F5';

/** The ratio every text colour keeps against its background. */
export const TEXT_CONTRAST = 4.5;

/**
 * `colour` as text on `background`: unchanged when it already reads at 4.5:1, else moved in
 * its own hue toward black on a light background (every channel scaled alike) or toward white
 * on a dark one (each channel mixed alike), one step at a time until it does.
 */
export function readableOn(colour: string, background: string): string {
  const hex = colour.replace(/^#/, '');
  if (hex.length < 6 || contrastRatio(colour, background) >= TEXT_CONTRAST) return colour;
  const rgb = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16));
  const toLight = relativeLuminance(background) < 0.18;
  const at = (t: number) =>
    `#${rgb.map((v) => Math.round(toLight ? v + (255 - v) * t : v * (1 - t)).toString(16).padStart(2, '0')).join('')}`;
  for (let step = 1; step <= 100; step++) {
    const shade = at(step / 100);
    if (contrastRatio(shade, background) >= TEXT_CONTRAST) return shade;
  }
  return toLight ? '#ffffff' : '#000000';
}

/** The darkest light tint a tag or badge lays under its coloured text (the kit's are lighter). */
export const TINT_GROUND = '#EBEBEB';
