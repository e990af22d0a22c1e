// scripts/dev.sh's live reload in chromium: a tab open on the development
// server reloads itself once the server rebuilt after a saved change
// answers, with a site (SITE=, a copy of examples/site: an edited page) and
// without (the sample: a saved source of the server), and then stays as it
// is. dev.sh is run from QUILLFERN_DEV_TREE, a copy of the repository whose
// sources the test may save (never the repository's own, which other tests
// build from at the same time), and builds in QUILLFERN_DEV_BUILD, a Debug
// build of the dev preset kept between runs.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { cpSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { freePort, launchBrowser } from './harness.mjs';

const REPO = path.resolve(import.meta.dirname, '..', '..');
const START_MS = 600000; // set-up and, on the first run, the whole Debug build
const CHANGE_MS = 120000; // a change built and served (a few seconds, unless the machine is busy)

const build = process.env.QUILLFERN_DEV_BUILD;
const tree = process.env.QUILLFERN_DEV_TREE;
if (!build || !tree) throw new Error('QUILLFERN_DEV_BUILD and QUILLFERN_DEV_TREE must name folders');

async function startDev(env) {
  const port = await freePort();
  const child = spawn('bash', [path.join(tree, 'scripts', 'dev.sh')], {
    env: { ...process.env, ...env, PORT: String(port), QUILLFERN_DEV_BUILD: build },
    stdio: ['ignore', 'pipe', 'pipe'],
    detached: true, // its own process group, so that everything it started stops with it
  });
  const dev = { origin: `http://127.0.0.1:${port}`, output: '', exited: null };
  child.stdout.setEncoding('utf8').on('data', (s) => (dev.output += s));
  child.stderr.setEncoding('utf8').on('data', (s) => (dev.output += s));
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve((dev.exited = signal || code))));
  dev.stop = async () => {
    if (dev.exited !== null) return;
    process.kill(-child.pid, 'SIGTERM');
    const timer = setTimeout(() => process.kill(-child.pid, 'SIGKILL'), 15000);
    await exited;
    clearTimeout(timer);
  };
  process.on('exit', () => dev.exited === null && process.kill(-child.pid, 'SIGKILL'));
  await until(async () => (await fetch(`${dev.origin}/de/`)).ok, START_MS, dev, 'dev.sh serving');
  return dev;
}

async function until(ok, ms, dev, what) {
  const deadline = Date.now() + ms;
  for (;;) {
    if (dev.exited !== null) throw new Error(`dev.sh ended (${dev.exited}):\n${dev.output}`);
    try {
      if (await ok()) return;
    } catch {}
    if (Date.now() > deadline) throw new Error(`no ${what} within ${ms} ms:\n${dev.output}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Opens `url`, marks the document, lets `change` happen and waits for the
// tab to load anew; then checks that it stays, with the mark gone.
async function reloadsAfter(page, url, change, dev) {
  await page.goto(url, { waitUntil: 'load' });
  await page.evaluate(() => (window.__before = true));
  // The script has asked the server once before the change, as a tab left
  // open has.
  await page.waitForResponse((res) => res.url().endsWith('/.live-reload'));
  const reloaded = page.waitForEvent('load', { timeout: CHANGE_MS });
  const started = Date.now();
  await change();
  await reloaded.catch((err) => {
    throw new Error(`${err.message}\n${dev.output}`);
  });
  const took = Date.now() - started;
  assert.equal(await page.evaluate(() => window.__before), undefined, 'the document was not loaded anew');
  // One reload: the new server's start is the one the new document sees.
  await page.evaluate(() => (window.__after = true));
  await page.waitForTimeout(2000);
  assert.equal(await page.evaluate(() => window.__after), true, 'the tab reloaded again without a change');
  return took;
}

describe('the live reload of scripts/dev.sh in chromium', { timeout: 2 * START_MS }, () => {
  let browser;
  let page;
  const errors = [];

  before(async () => {
    browser = await launchBrowser();
    page = await browser.newPage();
    page.setDefaultTimeout(30000);
    page.on('pageerror', (err) => errors.push(err.message));
  });

  after(async () => {
    await browser?.close();
  });

  test('with SITE=, a tab reloads once an edited page is served', async () => {
    const site = path.join(build, 'site-live-reload');
    rmSync(site, { recursive: true, force: true });
    cpSync(path.join(REPO, 'examples', 'site'), site, { recursive: true });
    const dev = await startDev({ SITE: site });
    try {
      const whole = await (await fetch(`${dev.origin}/de/garden`)).text();
      const fragment = await (await fetch(`${dev.origin}/de/garden`, { headers: { 'HX-Request': 'true' } })).text();
      assert.equal(whole.split('/.live-reload').length, 2, 'the whole page carries the script once');
      assert.ok(!fragment.includes('<script'), 'a fragment carries no script');

      const file = path.join(site, 'pages', 'garden', 'index.de.md');
      const text = readFileSync(file, 'utf8');
      const took = await reloadsAfter(
        page,
        `${dev.origin}/de/garden`,
        () => writeFileSync(file, text.replace('title: Der Garten', 'title: Der Garten im Mai')),
        dev,
      );
      assert.equal(await page.title(), 'Der Garten im Mai – Quillfern Garden');
      console.log(`an edited page was in the tab after ${(took / 1000).toFixed(1)} s`);
    } finally {
      await dev.stop();
      rmSync(site, { recursive: true, force: true });
    }
  });

  test('without SITE=, a tab reloads once the server rebuilt after a saved source', async () => {
    const dev = await startDev({ SITE: '' });
    // Saved as it is, in the copy: the server is built again.
    const source = path.join(tree, 'web', 'layouts', 'base.cpp');
    try {
      const took = await reloadsAfter(page, `${dev.origin}/de/`, () => writeFileSync(source, readFileSync(source)), dev);
      assert.match(dev.output, /dev: rebuilt in [0-9.]+s after a change of web\/layouts\/base\.cpp; restarted/);
      assert.equal(await page.title(), 'hello');
      console.log(`the rebuilt server's page was in the tab after ${(took / 1000).toFixed(1)} s`);
    } finally {
      await dev.stop();
    }
    assert.deepEqual(errors, []);
  });
});
