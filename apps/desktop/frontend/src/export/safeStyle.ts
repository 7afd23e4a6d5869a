// What inline CSS can fetch (a URL, an image, another style sheet, a script
// of old); a backslash could spell any of it as an escape.
const loading = ['url(', 'image(', 'image-set(', 'cross-fade(', 'element(', 'expression(', 'src(', '@import'];

function loadsResource(declaration: string): boolean {
  const lower = declaration.toLowerCase();
  return lower.includes('\\') || loading.some((word) => lower.includes(word));
}

/**
 * The inline CSS without the declarations that could load or hide a
 * resource, the rule of the backend's HTML document. Declarations end at a
 * ";" outside strings and parentheses. A style that loses nothing comes back
 * as it is; otherwise the kept declarations, with their own separators,
 * trimmed.
 */
export function safeStyleDeclarations(style: string): string {
  let kept = '';
  let dropped = false;
  const take = (declaration: string) => {
    if (loadsResource(declaration)) {
      dropped = true;
    } else {
      kept += declaration;
    }
  };
  let start = 0;
  let depth = 0;
  let quote = '';
  for (let i = 0; i < style.length; i++) {
    const c = style[i];
    if (quote !== '') {
      if (c === '\\') {
        i++; // an escaped character never ends the string
      } else if (c === quote) {
        quote = '';
      }
    } else if (c === '"' || c === "'") {
      quote = c;
    } else if (c === '(') {
      depth++;
    } else if (c === ')') {
      depth = Math.max(0, depth - 1);
    } else if (c === ';' && depth === 0) {
      take(style.slice(start, i + 1));
      start = i + 1;
    }
  }
  if (start < style.length) {
    take(style.slice(start));
  }
  return dropped ? kept.trim() : style;
}

/** Applies the rule to every style attribute in the element and below it. */
export function sanitizeStyleAttributes(root: Element): void {
  for (const element of root.querySelectorAll('[style]')) {
    const style = element.getAttribute('style') ?? '';
    const safe = safeStyleDeclarations(style);
    if (safe === '') {
      element.removeAttribute('style');
    } else if (safe !== style) {
      element.setAttribute('style', safe);
    }
  }
}
