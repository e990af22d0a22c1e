// Back, Forward and the language links as a visitor uses them: htmx 2.0.8's
// history cache, its requests to the server when that cache misses, and
// chromium's HTTP cache when the visitor leaves the site and comes back.
// Playwright launches chromium without its back-forward cache, so a Back
// after leaving loads the page anew: the case of a page evicted from it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { answerPlaceholders, launchBrowser, screenshot, startOtherSite, startServer } from './harness.mjs';

const HOME = { path: '/de/', main: ['asdfAasdf!'], prose: 0 };
const CONTENT = { path: '/de/asdf', main: ['This is my page Title'], prose: 1 };

// What a visitor sees, in a form to compare: the header with its language
// links, whether the stylesheet applies, and what main holds.
function pageState(page) {
  return page.evaluate(() => {
    const header = document.querySelector('body > header');
    const main = document.querySelector('body > main');
    const style = (el, prop) => (el ? getComputedStyle(el)[prop] : null);
    return {
      path: location.pathname,
      lang: document.documentElement.lang,
      title: document.title,
      headers: document.querySelectorAll('header').length,
      mains: document.querySelectorAll('main').length,
      nav: header ? [...header.querySelectorAll('nav a')].map((a) => a.innerText).sort() : [],
      headerPosition: style(header, 'position'),
      headerBlend: style(header, 'mixBlendMode'),
      bodyBackground: style(document.body, 'backgroundColor'),
      mainFont: style(main, 'fontFamily')?.replace(/["']/g, '').split(',')[0] ?? null,
      main: main ? [...main.querySelectorAll(':scope > div > div h2')].map((h) => h.textContent) : [],
      prose: main ? main.querySelectorAll('section.prose').length : 0,
    };
  });
}

function expected({ path, main, prose }, lang = 'de') {
  return {
    path,
    lang,
    title: 'hello',
    headers: 1,
    mains: 1,
    nav: ['DE', 'EN'],
    headerPosition: 'fixed',
    headerBlend: 'difference',
    bodyBackground: 'rgb(0, 0, 0)',
    mainFont: 'Outfit',
    main,
    prose,
  };
}

// Resolves in the page with the detail of the next htmx event `name`.
function nextHtmxEvent(page, name) {
  return page.evaluate(
    (name) =>
      void (window.__next = new Promise((resolve) =>
        document.addEventListener(name, (e) => resolve({ path: e.detail.path ?? null, cacheMiss: !!e.detail.cacheMiss }), {
          once: true,
        }),
      )),
    name,
  );
}
const htmxEvent = (page) => page.evaluate(() => window.__next);

// Back or Forward inside the document: htmx restores the page on popstate.
async function restore(page, go) {
  await nextHtmxEvent(page, 'htmx:historyRestore');
  await go();
  return htmxEvent(page);
}

// A click on a boosted link: the answer is swapped into main, the document stays.
async function boostedClick(page, locator, path) {
  await page.evaluate(() => (window.__sameDocument = true));
  await nextHtmxEvent(page, 'htmx:afterSettle');
  await locator.click();
  await htmxEvent(page);
  assert.equal(await page.evaluate(() => location.pathname), path);
  assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the document was loaded anew');
}

describe('Back, Forward and the language links in chromium', { timeout: 150000 }, () => {
  let server;
  let other;
  let browser;
  let page;
  const failedLoads = [];
  const pageErrors = [];
  const consoleErrors = [];
  const badStatus = [];
  const pageAnswers = [];

  const tile = () => page.locator('main a[href="/asdf"]');
  // A full load of the home page and a boosted click to the content page.
  async function openContentPage() {
    await page.goto(`${server.origin}/de/`);
    assert.deepEqual(await pageState(page), expected(HOME));
    await boostedClick(page, tile(), '/de/asdf');
    assert.deepEqual(await pageState(page), expected(CONTENT));
  }

  before(async () => {
    server = await startServer();
    other = await startOtherSite();
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 800 } });
    page = await context.newPage();
    page.setDefaultTimeout(15000);
    await answerPlaceholders(context, page);
    // A load the browser itself cancels because the walk moved on (a favicon
    // still loading when Back is pressed) ends as ERR_ABORTED; a fault of the
    // server shows as another error (reset, empty answer) or a bad status.
    page.on('requestfailed', (req) => {
      const why = req.failure()?.errorText;
      if (why !== 'net::ERR_ABORTED') failedLoads.push(`${req.url()}: ${why}`);
    });
    page.on('pageerror', (err) => pageErrors.push(err.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error') consoleErrors.push(msg.text());
    });
    page.on('response', async (res) => {
      const url = new URL(res.url());
      if (url.origin !== server.origin) return;
      if (res.status() >= 400) badStatus.push(`${url.pathname}: ${res.status()}`);
      const type = res.headers()['content-type'] ?? '';
      if (res.status() === 200 && type.startsWith('text/html')) {
        const sent = await res.request().allHeaders();
        pageAnswers.push({
          path: url.pathname,
          hx: sent['hx-request'] ?? null,
          restore: sent['hx-history-restore-request'] ?? null,
          vary: res.headers()['vary'] ?? null,
        });
      }
    });
  });

  after(async () => {
    await browser?.close();
    await other?.stop();
    server?.stop();
  });

  test('Back and Forward with htmx history cache restore each page', async () => {
    await openContentPage();

    assert.deepEqual(await restore(page, () => page.goBack()), { path: '/de/', cacheMiss: false });
    assert.deepEqual(await pageState(page), expected(HOME));
    await screenshot(page, 'history-back.png');

    assert.deepEqual(await restore(page, () => page.goForward()), { path: '/de/asdf', cacheMiss: false });
    assert.deepEqual(await pageState(page), expected(CONTENT));
    await screenshot(page, 'history-forward.png');
  });

  const misses = [
    // Only htmx's own key: without its other key, the current path, htmx
    // would file the page it leaves under the address it returns to.
    ['cache entries removed', () => sessionStorage.removeItem('htmx-history-cache')],
    ['historyCacheSize 0', () => (htmx.config.historyCacheSize = 0)],
  ];
  for (const [how, emptyCache] of misses) {
    test(`Back with htmx history cache empty (${how}) restores the whole page`, async () => {
      await openContentPage();
      await page.evaluate(emptyCache);
      const asked = page.waitForRequest((req) => req.headers()['hx-history-restore-request'] === 'true');

      assert.deepEqual(await restore(page, () => page.goBack()), { path: '/de/', cacheMiss: true });
      assert.equal(new URL((await asked).url()).pathname, '/de/');
      await screenshot(page, `history-miss-${how.split(' ')[0]}.png`);
      assert.deepEqual(await pageState(page), expected(HOME));

      await boostedClick(page, tile(), '/de/asdf');
      assert.deepEqual(await pageState(page), expected(CONTENT));
    });
  }

  test('leaving the site and pressing Back shows the whole styled page', async () => {
    await openContentPage();
    await page.evaluate((href) => {
      const away = document.createElement('a');
      away.id = 'away';
      away.href = href;
      away.textContent = 'elsewhere';
      document.querySelector('header').append(away);
    }, `${other.origin}/`);
    await Promise.all([page.waitForURL(`${other.origin}/`), page.locator('#away').click()]);
    assert.equal(await page.title(), 'elsewhere');

    await page.goBack({ waitUntil: 'load' });
    await page.evaluate(() => document.fonts.ready);
    await screenshot(page, 'history-return.png');
    const loaded = await page.evaluate(() => {
      const { type, transferSize } = performance.getEntriesByType('navigation')[0];
      return { type, transferSize };
    });
    assert.equal(loaded.type, 'back_forward');
    assert.deepEqual(await pageState(page), expected(CONTENT), `document loaded by ${JSON.stringify(loaded)}`);

    await boostedClick(page, page.locator('header > a[href="/"]'), '/de/');
    assert.deepEqual(await pageState(page), expected(HOME));
  });

  // The header is written once per full load, so after a boosted language
  // link lang and the links stay until the next full load of the page.
  test('the language links lead to the page in each language', async () => {
    await page.goto(`${server.origin}/de/asdf`);
    assert.deepEqual(await pageState(page), expected(CONTENT));
    const text = () => page.locator('main').innerText();
    const german = await text();

    await boostedClick(page, page.locator('nav a[hreflang="en"]'), '/en/asdf');
    assert.deepEqual(await pageState(page), { ...expected(CONTENT), path: '/en/asdf' });
    await page.reload();
    assert.deepEqual(await pageState(page), { ...expected(CONTENT, 'en'), path: '/en/asdf' });
    assert.equal(await text(), german, 'the sample content is the same in both languages');
    await screenshot(page, 'language-en.png');

    await boostedClick(page, page.locator('nav a[hreflang="de"]'), '/de/asdf');
    await page.reload();
    assert.deepEqual(await pageState(page), expected(CONTENT));
    assert.equal(await text(), german);
  });

  test('every page answer names the request headers it varies on', () => {
    assert.ok(pageAnswers.some((a) => a.hx === null) && pageAnswers.some((a) => a.hx === 'true'));
    assert.ok(pageAnswers.some((a) => a.restore === 'true'), 'no history-restore request was seen');
    const vary = new Set(pageAnswers.map((a) => a.vary));
    assert.deepEqual([...vary], ['HX-Request, HX-History-Restore-Request']);
  });

  test('nothing failed to load and no script raised an error over the walk', () => {
    assert.deepEqual(failedLoads, []);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(consoleErrors, []);
    assert.deepEqual(badStatus, []);
  });
});
