// Checks the MOS creator against the moment-of-symmetry and xen-dev-utils
// packages, fed by the JSON lines of creator_oracle_dump.
'use strict';
const { execFileSync } = require('child_process');
const path = require('path');

const npm = process.env.SORVANE_NPM_DIR;
if (!npm) {
  console.error('SORVANE_NPM_DIR is not set');
  process.exit(1);
}
const mos = require(path.join(npm, 'moment-of-symmetry'));
const xen = require(path.join(npm, 'xen-dev-utils'));

const dump = process.argv[2];
const lines = execFileSync(dump, { maxBuffer: 256 << 20 }).toString().trim().split('\n');
let failures = 0;
const fail = (msg) => {
  if (failures++ < 20) console.error('FAIL ' + msg);
};
let mosChecked = 0, menuChecked = 0, menuSkipped = 0;

for (const line of lines) {
  const r = JSON.parse(line);
  if (r.kind === 'mos') {
    const points = [0, ...r.steps, r.period];
    const sizes = [];
    for (let i = 1; i < points.length; i++) sizes.push(points[i] - points[i - 1]);
    const distinct = [];
    for (const s of sizes) if (!distinct.some((d) => Math.abs(d - s) < 1e-6)) distinct.push(s);
    const what = `generator ${r.generator.toFixed(3)} period ${r.period.toFixed(3)} size ${r.size} up ${r.up} down ${r.down}`;
    if (sizes.length !== r.size) {
      fail(`${what}: ${sizes.length} steps`);
      continue;
    }
    if (distinct.length !== 2) {
      fail(`${what}: ${distinct.length} step sizes`);
      continue;
    }
    const large = Math.max(...distinct), small = Math.min(...distinct);
    const pattern = sizes.map((s) => (Math.abs(s - large) < 1e-6 ? 'L' : 's')).join('');
    const nL = [...pattern].filter((c) => c === 'L').length, ns = r.size - nL;
    // Our generator stacked up is the peer's bright generator, or its dark one.
    const [a, b] = mos.brightGeneratorMonzo(nL, ns);
    const g = ((r.generator % r.period) + r.period) % r.period;
    const bright = Math.abs(g - (a * large + b * small)) < 1e-6;
    const dark = Math.abs(g - (r.period - (a * large + b * small))) < 1e-6;
    if (!bright && !dark) {
      fail(`${what}: generator is neither bright nor dark for ${nL}L${ns}s`);
      continue;
    }
    const expected = mos.stepString(nL, ns, bright ? { up: r.up, down: r.down } : { up: r.down, down: r.up });
    if (pattern !== expected) fail(`${what}: ${pattern} but the peer has ${expected}`);
    mosChecked++;
  } else if (r.kind === 'menu') {
    // The menu stops after 12 continued-fraction terms and at a remainder of
    // 0.001; compare only where neither cuts the sizes up to 2048.
    // Exact divisions of the period are given as fractions.
    const value = r.den ? new xen.Fraction(r.num, r.den) : r.t;
    const cf = r.den ? value.toContinued() : xen.continuedFraction(r.t);
    // Denominators for t < 1: q_0 = 1 (0/1), q_k = cf[k] q_(k-1) + q_(k-2).
    let usable = true, qPrev = 0, q = 1;
    for (let level = 1; level < cf.length; level++) {
      if (cf[level] >= 900 || level > 12) {
        usable = false;
        break;
      }
      const next = cf[level] * q + qPrev;
      qPrev = q;
      q = next;
      if (q > 2048) break;
    }
    if (!usable) {
      menuSkipped++;
      continue;
    }
    const dens = [...new Set(xen.getConvergents(value, 2048, 100000, true, true).map((f) => f.d))]
      // Sizes whose generator power overflows a double cannot be chained.
      .filter((d) => d > 1 && Number.isFinite(Math.pow(r.g, d)) && Math.pow(r.g, d) !== 0)
      .sort((x, y) => x - y);
    const ours = [...r.menu];
    if (JSON.stringify(ours) !== JSON.stringify(dens))
      fail(`menu t=${r.t}: [${ours}] but convergents give [${dens}]`);
    menuChecked++;
  }
}
console.log(`MOS scales checked: ${mosChecked}; menus checked: ${menuChecked}, skipped: ${menuSkipped}`);
if (mosChecked < 1000 || menuChecked < 100 || menuSkipped > menuChecked / 4) {
  console.error('too few cases checked');
  failures++;
}
if (failures) {
  console.error(`${failures} failures`);
  process.exit(1);
}
