// Server output turned into plain text and clickable web addresses. The
// pieces are rendered as text nodes, never as HTML, since the output is the
// server's and not ours.
export interface LineSegment {
  kind: 'text' | 'link';
  content: string;
}

// Quotes and angle brackets end an address: output often wraps addresses in them.
const ADDRESS = /https?:\/\/[^\s"'<>]+/g;
// Sentence punctuation after an address belongs to the sentence, not the address.
const TRAILING = /[.,;?!)]$/;

export function lineSegments(text: string): LineSegment[] {
  const segments: LineSegment[] = [];
  const addText = (content: string) => {
    if (content) segments.push({ kind: 'text', content });
  };
  let last = 0;
  for (const match of text.matchAll(ADDRESS)) {
    addText(text.slice(last, match.index));
    let address = match[0];
    const trailing = TRAILING.test(address) ? address.slice(-1) : '';
    if (trailing) address = address.slice(0, -1);
    segments.push({ kind: 'link', content: address });
    addText(trailing);
    last = match.index + match[0].length;
  }
  addText(text.slice(last));
  return segments;
}

const pad = (n: number) => String(n).padStart(2, '0');

/** "[hh:mm:ss]" in local 24-hour time. */
export function lineTime(time: number): string {
  const d = new Date(time);
  return `[${pad(d.getHours())}:${pad(d.getMinutes())}:${pad(d.getSeconds())}]`;
}

/** Within 32 px of the end counts as the end, so a nearly-bottom view keeps following. */
export function nearBottom(el: { scrollTop: number; clientHeight: number; scrollHeight: number }): boolean {
  return el.scrollTop + el.clientHeight >= el.scrollHeight - 32;
}
