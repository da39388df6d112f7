// Reads the YAML file named by the first argument with the served
// application's reader and prints its value as JSON. Any error or warning
// of the reader is printed to standard error and ends with code 1.
import { readFileSync } from 'node:fs';
import { parseDocument } from 'yaml';

const doc = parseDocument(readFileSync(process.argv[2], 'utf8'));
const problems = [...doc.errors, ...doc.warnings];
if (problems.length > 0) {
  for (const p of problems) console.error(p.message);
  process.exit(1);
}
process.stdout.write(JSON.stringify(doc.toJS({ maxAliasCount: -1 })));
