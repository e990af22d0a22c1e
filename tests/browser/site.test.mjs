// The site as a visitor's browser sees it: redirect, styles, fonts, htmx and
// a boosted navigation, in headless chromium against the real binary.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, placeholderSvg, screenshot, startServer } from './harness.mjs';

async function newSiteContext(browser, server, locale) {
  const context = await browser.newContext({ locale, viewport: { width: 1280, height: 800 } });
  const host = new URL(server.origin).host;
  await context.route(
    (url) => url.host !== host,
    (route) => route.fulfill({ status: 200, contentType: 'image/svg+xml', body: placeholderSvg }),
  );
  return context;
}

const navLinks = (page) =>
  page.$$eval('header nav > *', (els) =>
    els.map((a) => ({ tag: a.tagName, href: a.getAttribute('href'), hreflang: a.hreflang, text: a.textContent })),
  );

describe('quillfern in chromium', { timeout: 120000 }, () => {
  let server;
  let browser;
  let page;
  const statusByPath = new Map();
  const failedLoads = [];
  const pageErrors = [];
  const consoleErrors = [];

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const context = await newSiteContext(browser, server, 'de-DE');
    page = await context.newPage();
    page.setDefaultTimeout(15000);
    page.on('response', (res) => {
      const url = new URL(res.url());
      if (url.origin === server.origin) statusByPath.set(url.pathname, res.status());
    });
    page.on('requestfailed', (req) => failedLoads.push(`${req.url()}: ${req.failure()?.errorText}`));
    page.on('pageerror', (err) => pageErrors.push(err.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error') consoleErrors.push(msg.text());
    });

    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    await page.evaluate(() => document.fonts.ready);

    await screenshot(page, 'home.png');
  });

  after(async () => {
    await browser?.close();
    server?.stop();
  });

  test('the root redirects to the German home page', async () => {
    assert.equal(statusByPath.get('/'), 302);
    assert.equal(new URL(page.url()).pathname, '/de/');
    assert.equal(statusByPath.get('/de/'), 200);
    assert.equal(await page.title(), 'hello');
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
  });

  test('the home tile shows its title over the image on a black page', async () => {
    const title = page.locator('main h2');
    await title.waitFor({ state: 'visible' });
    assert.deepEqual(await title.allTextContents(), ['asdfAasdf!']);

    const layout = await page.evaluate(() => {
      const h2 = document.querySelector('main h2');
      const img = document.querySelector('main img');
      const t = h2.getBoundingClientRect();
      const i = img.getBoundingClientRect();
      const hit = document.elementFromPoint(t.x + t.width / 2, t.y + t.height / 2);
      return {
        bodyBackground: getComputedStyle(document.body).backgroundColor,
        titleColor: getComputedStyle(h2).color,
        imageLoaded: img.complete && img.naturalWidth > 0,
        imageHeight: i.height,
        imageFillsWidth: i.width === document.documentElement.clientWidth,
        titleInsideImage: t.left >= i.left && t.right <= i.right && t.top >= i.top && t.bottom <= i.bottom,
        linkOnTop: hit?.closest('a')?.getAttribute('href') ?? null,
      };
    });
    assert.deepEqual(layout, {
      bodyBackground: 'rgb(0, 0, 0)',
      titleColor: 'rgb(255, 255, 255)',
      imageLoaded: true,
      imageHeight: 384,
      imageFillsWidth: true,
      titleInsideImage: true,
      linkOnTop: '/asdf',
    });
  });

  test('the title is set in the Outfit web font, loaded from the site', async () => {
    const font = await page.evaluate(async () => {
      await document.fonts.ready;
      const h2 = document.querySelector('main h2');
      return {
        family: getComputedStyle(h2).fontFamily.replace(/["']/g, ''),
        check: document.fonts.check('bold 30px Outfit'),
        loadedFaces: [...document.fonts].filter(
          (f) => f.family.replace(/["']/g, '') === 'Outfit' && f.status === 'loaded',
        ).length,
      };
    });
    assert.match(font.family, /^Outfit\b/);
    assert.equal(font.check, true);
    assert.ok(font.loadedFaces >= 1, 'no Outfit face reached status "loaded"');
    assert.equal(statusByPath.get('/fonts/Outfit-Latin-Variable.woff2'), 200);
  });

  test('the stylesheet and htmx load from the site root', async () => {
    assert.equal(statusByPath.get('/css/output.css'), 200);
    assert.equal(statusByPath.get('/js/htmx.min.js'), 200);
    assert.equal(await page.evaluate(() => typeof window.htmx?.ajax), 'function');
    assert.equal(await page.evaluate(() => window.htmx.version), '2.0.8');
  });

  test('the tile link swaps the content page into main and keeps the header', async () => {
    const linksBefore = await navLinks(page);
    assert.equal(linksBefore.length, 2);
    assert.deepEqual(linksBefore.map((l) => l.hreflang).sort(), ['de', 'en']);
    for (const l of linksBefore) {
      assert.equal(l.tag, 'A');
      assert.equal(l.text, l.hreflang);
      assert.equal(l.href, `/${l.hreflang}`);
    }

    // Survives a swap into main, not a full load of the document.
    await page.evaluate(() => (window.__sameDocument = true));
    const boosted = page.waitForRequest((req) => new URL(req.url()).pathname === '/asdf');
    const followed = page.waitForResponse((res) => new URL(res.url()).pathname === '/de/asdf');
    await page.locator('main a[href="/asdf"]').click();

    const first = await boosted;
    assert.equal((await first.allHeaders())['hx-request'], 'true');
    assert.ok(['xhr', 'fetch'].includes(first.resourceType()), first.resourceType());
    const landed = await followed;
    assert.equal(landed.status(), 200);
    assert.equal((await landed.request().allHeaders())['hx-request'], 'true');

    await page.locator('main h2', { hasText: 'This is my page Title' }).waitFor({ state: 'visible' });
    await page.waitForURL((url) => url.pathname === '/de/asdf');
    await screenshot(page, 'content.png');

    assert.equal(await page.evaluate(() => window.__sameDocument), true);
    assert.deepEqual(await page.locator('main > div:first-child h2').allTextContents(), ['This is my page Title']);
    assert.equal(await page.locator('main > div').count(), 2, 'tile and prose column');
    assert.equal(await page.locator('main section.prose').count(), 1);
    assert.equal(await page.locator('header').count(), 1);
    assert.deepEqual(await navLinks(page), linksBefore);
    assert.equal(await page.getAttribute('html', 'lang'), 'de');
    assert.equal(await page.title(), 'hello');
    assert.match(server.stderr, /DEBUG HX-Request value=true\n/);
  });

  test('nothing failed to load and no script raised an error', () => {
    assert.deepEqual(failedLoads, []);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(consoleErrors, []);
    const bad = [...statusByPath].filter(([, status]) => status >= 400);
    assert.deepEqual(bad, []);
  });

  test('an English browser lands on the English home page', async () => {
    const context = await newSiteContext(browser, server, 'en-US');
    try {
      const en = await context.newPage();
      await en.goto(`${server.origin}/`);
      assert.equal(new URL(en.url()).pathname, '/en/');
      assert.equal(await en.getAttribute('html', 'lang'), 'en');
      assert.deepEqual(await en.locator('main h2').allTextContents(), ['asdfAasdf!']);
    } finally {
      await context.close();
    }
  });
});
