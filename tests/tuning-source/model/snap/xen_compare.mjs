// Best approximations and prime limits against the xen-dev-utils package.
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const npm = process.env.SORVANE_NPM_DIR;
const probe = path.join(process.env.SORVANE_BINARY_DIR, 'tools/sorvane-probe/sorvane-probe');
const xen = await import(pathToFileURL(path.join(npm, 'xen-dev-utils/dist/index.js')).href);
const { Fraction, getConvergents, primeLimit, primes } = xen;

const primeTable = [0, 1, ...primes(2, 10000)];
if (primeTable.length !== 1231) throw new Error(`xen-dev-utils gives ${primeTable.length} table entries`);

// Deterministic generator.
let seed = 12345;
const rand = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);

// Our lists for several values at once (one probe run per prime limit).
function ours(labels, limitIndex) {
  const out = execFileSync(probe, ['approximations', ...labels, '--limit', String(limitIndex), '--error', '1e9'],
                           { encoding: 'utf8', maxBuffer: 1 << 26 });
  const lists = new Map();
  let current = null;
  for (const line of out.split('\n').filter(Boolean)) {
    if (line.startsWith('= ')) {
      current = [];
      lists.set(line.slice(2), current);
      continue;
    }
    const [ratio, limit, error] = line.split(' ');
    const [n, d] = ratio.split('/').map(Number);
    current.push({ n, d, limit: Number(limit), error: Number(error) });
  }
  return lists;
}

let failures = 0;
let compared = 0;
function check(label, value, fraction, limitIndex, mine) {
  const maxDen = Math.min(10000, Math.max(0, ...mine.map((a) => a.d)));
  // xen-dev-utils knows prime limits up to its 1000th prime (7919) only.
  const P = Math.min(primeTable[limitIndex], 7919);
  const theirs = getConvergents(fraction, maxDen, Infinity, true, true)
    .map((f) => ({ n: Number(f.n), d: Number(f.d), f }))
    .filter((a) => a.n !== 0 && a.n / a.d !== value)
    .map((a) => ({ ...a, limit: primeLimit(a.f, false, 10000) }))
    .filter((a) => a.limit <= P);
  const mineCut = mine.filter((a) => a.d <= maxDen && a.limit <= P);
  const text = (l) => l.map((a) => `${a.n}/${a.d}:${a.limit}`).join(' ');
  if (text(mineCut) !== text(theirs)) {
    failures++;
    console.error(`${label} (limit ${P}):\n  ours   ${text(mineCut)}\n  theirs ${text(theirs)}`);
  }
  for (const a of mine) {
    const cents = Math.abs(1200 * Math.log2(a.n / a.d / value));
    if (Math.abs(cents - a.error) > 1e-6 * Math.max(1, cents)) {
      failures++;
      console.error(`${label}: error of ${a.n}/${a.d} is ${a.error}, expected ${cents}`);
    }
  }
  compared++;
}

// Batches of exact rationals (both expand the same fraction) and of interval
// sizes in cents (both read the same double), each under one prime limit.
for (let batch = 0; batch < 8; batch++) {
  const limitIndex = batch < 2 ? 1230 : 2 + Math.floor(rand() * 30);
  const cases = [];
  for (let i = 0; i < 32; i++) {
    if (batch % 2 === 0) {
      const p = 1 + Math.floor(rand() * 3000);
      const q = 1 + Math.floor(rand() * 3000);
      cases.push({ label: `${p}/${q}`, value: p / q, fraction: new Fraction(p, q) });
    } else {
      const value = 2 ** ((-2400 + rand() * 7200) / 1200);
      cases.push({ label: String(value), value, fraction: value });
    }
  }
  const lists = ours(cases.map((c) => c.label), limitIndex);
  for (const c of cases) {
    if (!lists.has(c.label)) {
      failures++;
      console.error(`${c.label}: no list from the probe`);
      continue;
    }
    check(c.label, c.value, c.fraction, limitIndex, lists.get(c.label));
  }
}

console.log(`${compared} values compared, ${failures} differences`);
process.exit(failures === 0 ? 0 : 1);
