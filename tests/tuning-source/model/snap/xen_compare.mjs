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

function ours(valueText, limitIndex) {
  const out = execFileSync(probe, ['approximations', valueText, '--limit', String(limitIndex), '--error', '1e9'],
                           { encoding: 'utf8' });
  return out.trim().split('\n').filter(Boolean).map((line) => {
    const [ratio, limit, error] = line.split(' ');
    const [n, d] = ratio.split('/').map(Number);
    return { n, d, limit: Number(limit), error: Number(error) };
  });
}

let failures = 0;
let compared = 0;
function check(label, value, fraction, limitIndex) {
  const mine = ours(label, limitIndex);
  const maxDen = Math.min(10000, Math.max(0, ...mine.map((a) => a.d)));
  // xen-dev-utils knows prime limits up to its 1000th prime (7919) only.
  const P = Math.min(primeTable[limitIndex], 7919);
  const theirs = getConvergents(fraction, maxDen, Infinity, true, true)
    .map((f) => ({ n: Number(f.n), d: Number(f.d), f }))
    .filter((a) => a.n !== 1 && a.d !== 1 && a.n / a.d !== value)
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

// Exact rationals: both expand the same fraction.
for (let i = 0; i < 200; i++) {
  const p = 1 + Math.floor(rand() * 3000);
  const q = 1 + Math.floor(rand() * 3000);
  const limitIndex = i % 3 === 0 ? 1230 : 2 + Math.floor(rand() * 30);
  check(`${p}/${q}`, p / q, new Fraction(p, q), limitIndex);
}
// Interval sizes in cents, where both read the same double.
for (let i = 0; i < 150; i++) {
  const cents = -2400 + rand() * 7200;
  const value = 2 ** (cents / 1200);
  const limitIndex = i % 2 === 0 ? 1230 : 2 + Math.floor(rand() * 30);
  check(String(value), value, value, limitIndex);
}

console.log(`${compared} values compared, ${failures} differences`);
process.exit(failures === 0 ? 0 : 1);
