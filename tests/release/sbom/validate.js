// SPDX-FileCopyrightText: 2026 The vestrill authors
// SPDX-License-Identifier: MIT

// A release's bill of materials, checked by CycloneDX's own library (its JSON schema for
// CycloneDX 1.5, strict) and then against the release itself: every package in SHA256SUMS is
// a component with that SHA-256, which is the file's; each program in a package depends on what
// was linked into it (the tool: musl on Linux, the mingw-w64 runtime in the exe, libgcc in
// both; vestrill-login, in every Linux package: GCC's C++ library, and the C library and
// libxcrypt, which it loads); our code is MIT; the toolchain that built it is on record.
//
//   node validate.js DIST
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const CDX = require('@cyclonedx/cyclonedx-library');

const dist = process.argv[2];
const problems = [];
const expect = (condition, what) => { if (!condition) problems.push(what); };

async function main() {
  const names = fs.readdirSync(dist).filter((name) => name.endsWith('.cdx.json'));
  if (names.length !== 1) throw new Error(`${dist} holds ${names.length} bills of materials`);
  const text = fs.readFileSync(path.join(dist, names[0]), 'utf8');

  // The library names its schemas by CycloneDX's version string.
  const validator = new CDX.Validation.JsonStrictValidator('1.5');
  const errors = await validator.validate(text);
  expect(errors === null, `not valid CycloneDX 1.5: ${JSON.stringify(errors, null, 2)}`);

  const bom = JSON.parse(text);
  const sums = new Map(fs.readFileSync(path.join(dist, 'SHA256SUMS'), 'utf8').trim().split('\n')
    .map((line) => line.split(/ [ *]/).reverse()));
  const files = new Map(bom.components.filter((c) => c.type === 'file').map((c) => [c.name, c]));
  const libraries = new Map(bom.components.filter((c) => c.type === 'library')
    .map((c) => [c['bom-ref'], c]));
  const dependencies = new Map(bom.dependencies.map((d) => [d.ref, d.dependsOn]));

  for (const [name, sum] of sums) {
    if (name === names[0]) continue;
    const component = files.get(name);
    expect(component, `${name}: not in the bill of materials`);
    if (!component) continue;
    const actual = crypto.createHash('sha256').update(fs.readFileSync(path.join(dist, name)))
      .digest('hex');
    const listed = component.hashes.find((h) => h.alg === 'SHA-256');
    expect(listed && listed.content === sum && sum === actual,
      `${name}: SHA-256 ${listed && listed.content}, SHA256SUMS ${sum}, file ${actual}`);

    const programs = component.components || [];
    const expected = /\.(zip|msi)$/.test(name) ? 'vestrill' : 'vestrill vestrill-login';
    expect(programs.map((p) => p.name).join(' ') === expected,
      `${name}: carries ${programs.map((p) => p.name).join(' ') || 'nothing'}, not ${expected}`);
    for (const program of programs) {
      expect(program.licenses.some((l) => l.license.id === 'MIT'),
        `${name}: ${program.name} is not ours, under MIT`);
      const linked = (dependencies.get(program['bom-ref']) || []).map((ref) => libraries.get(ref));
      expect(linked.every((l) => l && l.version && l.licenses.length > 0),
        `${name}: ${program.name} has a dependency that is no library with a version and licences`);
      const linkedNames = linked.filter(Boolean).map((l) => l.name).join(' ');
      let needs = [/\bmusl-dev\b/, /gcc/];
      if (/\.(zip|msi)$/.test(name)) needs = [/\bmingw-w64-i686-dev\b/, /gcc/];
      if (program.name === 'vestrill-login') needs = [/\blibc6\b/, /\blibcrypt1\b/, /libstdc\+\+/];
      expect(needs.every((need) => need.test(linkedNames)),
        `${name}: ${program.name} linked with ${linkedNames || 'nothing'}`);
    }
  }
  for (const name of files.keys()) expect(sums.has(name), `${name}: not in SHA256SUMS`);

  expect(bom.metadata.component.licenses.some((l) => l.license.id === 'MIT'), 'not MIT');
  const tools = bom.metadata.tools.components.map((t) => t.name);
  expect(tools.some((t) => /^g\+\+/.test(t)) && tools.includes('cmake') && tools.includes('wixl'),
    `toolchain on record: ${tools.join(' ')}`);

  if (problems.length) {
    for (const problem of problems) console.log(`FAIL: ${problem}`);
    process.exit(1);
  }
  console.log(`ok: ${names[0]} is valid CycloneDX ${bom.specVersion} and matches SHA256SUMS ` +
              `(${sums.size - 1} packages, ${tools.length} tools on record)`);
}

main().catch((error) => { console.log(`FAIL: ${error.stack}`); process.exit(1); });
