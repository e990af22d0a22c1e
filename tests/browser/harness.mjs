// Starts the quillfern binary on a free loopback port and Debian's chromium
// through playwright-core, without any browser download.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdirSync, mkdtempSync } from 'node:fs';
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      try {
        accessSync(candidate, constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('chromium not found: put it on PATH or set CHROMIUM');
}

// The closed network here refuses chromium's own background connections, so
// they are switched off; playwright adds --no-sandbox and a fresh profile.
export function launchBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    headless: true,
    args: [
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.unref();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// Resolves once the server answers HTTP; rejects when it exits first or
// stays silent past the deadline.
export async function startServer({ deadlineMs = 10000 } = {}) {
  const bin = process.env.QUILLFERN_BIN;
  if (!bin) throw new Error('QUILLFERN_BIN must name the quillfern binary');
  const port = await freePort();
  const child = spawn(bin, [], {
    env: { ...process.env, PORT: String(port) },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const server = {
    port,
    origin: `http://127.0.0.1:${port}`,
    stderr: '',
    stdout: '',
    exited: null,
    stop() {
      if (server.exited === null) child.kill('SIGKILL');
    },
  };
  child.stderr.setEncoding('utf8').on('data', (s) => (server.stderr += s));
  child.stdout.setEncoding('utf8').on('data', (s) => (server.stdout += s));
  child.on('exit', (code, signal) => (server.exited = signal || code));
  process.on('exit', () => server.stop());

  const deadline = Date.now() + deadlineMs;
  for (;;) {
    if (server.exited !== null) {
      throw new Error(`quillfern exited (${server.exited}) before serving:\n${server.stderr}`);
    }
    try {
      const res = await fetch(`${server.origin}/robots.txt`);
      await res.arrayBuffer();
      return server;
    } catch {}
    if (Date.now() > deadline) {
      server.stop();
      throw new Error(`quillfern did not answer on port ${port}:\n${server.stderr}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Stand-in for the outside placeholder images, which this machine cannot reach.
export const placeholderSvg =
  '<svg xmlns="http://www.w3.org/2000/svg" width="1000" height="500">' +
  '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' +
  '<stop offset="0" stop-color="#2f6f5e"/><stop offset="1" stop-color="#d9a441"/>' +
  '</linearGradient></defs><rect width="1000" height="500" fill="url(#g)"/></svg>';

// Answers the placeholder images through the DevTools protocol for this page
// alone. Playwright's own routing would do it too, but it switches the HTTP
// cache off, and the cache is part of what a Back button does.
export async function answerPlaceholders(context, page) {
  const cdp = await context.newCDPSession(page);
  const body = Buffer.from(placeholderSvg).toString('base64');
  cdp.on('Fetch.requestPaused', ({ requestId }) =>
    cdp
      .send('Fetch.fulfillRequest', {
        requestId,
        responseCode: 200,
        responseHeaders: [{ name: 'Content-Type', value: 'image/svg+xml' }],
        body,
      })
      .catch(() => {}),
  );
  await cdp.send('Fetch.enable', { patterns: [{ urlPattern: 'https://picsum.photos/*' }] });
}

// Another site on another loopback port: a page to leave the site for.
export async function startOtherSite() {
  const server = createHttpServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
    res.end('<!doctype html><html lang="en"><head><title>elsewhere</title><link rel="icon" href="data:,"></head>' +
      '<body><p>Another site.</p></body></html>');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    origin: `http://127.0.0.1:${server.address().port}`,
    stop: () => new Promise((resolve) => server.close(resolve)),
  };
}

// One folder for every screenshot of a run, named once.
let shots;
export function screenshotDir() {
  if (shots) return shots;
  const dir = process.env.QUILLFERN_SCREENSHOT_DIR;
  if (dir) mkdirSync(dir, { recursive: true });
  shots = path.resolve(dir || mkdtempSync(path.join(os.tmpdir(), 'quillfern-browser-')));
  console.log(`screenshots: ${shots}`);
  return shots;
}

export async function screenshot(page, name) {
  await page.screenshot({ path: path.join(screenshotDir(), name) });
}
