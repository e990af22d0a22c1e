// The server built with the example site (examples/site) as a visitor's
// browser sees it: the home page, a tile's page swapped in by htmx with the
// tab's title, the document's language and the language links following it,
// Back and Forward, the language switch, and an address without a page; the
// home text, a dated tile, the feed's link, and a link to a heading of
// another page by its fragment, landing on it, at the page's own address in
// its language; a page's tag, its page of tiles and their language switch;
// the search, typed into the header with its results swapped in and kept in
// the history, and sent without JavaScript.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { launchBrowser, screenshot, startServer } from './harness.mjs';

const NAME = 'Quillfern Garden';
const HOME_DE = 'Quillfern Garden – ein Garten am Fluss';
const HOME_EN = 'Quillfern Garden – a garden by the river';

// What a visitor sees, in a form to compare.
function state(page) {
  return page.evaluate(() => ({
    path: location.pathname,
    lang: document.documentElement.lang,
    title: document.title,
    nav: Object.fromEntries([...document.querySelectorAll('header nav a')].map((a) => [a.hreflang, a.getAttribute('href')])),
    navs: document.querySelectorAll('nav').length,
    heading: document.querySelector('main h1')?.textContent ?? null,
    tiles: [...document.querySelectorAll('main a h2')].map((h) => h.textContent),
  }));
}

const home = (lang) => ({
  path: `/${lang}/`,
  lang,
  title: lang === 'de' ? HOME_DE : HOME_EN,
  nav: { de: '/de', en: '/en' },
  navs: 2, // and the pager's: the tiles go on over more pages
  heading: null,
  tiles:
    lang === 'de' ? ['Der Garten', 'Am Fluss', 'Der erste Frost'] : ['The garden', 'By the river', 'The first frost'],
});

// A page, at `path` under its language.
const content = (lang, path, heading, nav) => ({
  path: `/${lang}/${path}`,
  lang,
  title: `${heading} – ${NAME}`,
  nav,
  navs: 1,
  heading,
  tiles: [],
});
const GARDEN_DE = content('de', 'garden', 'Der Garten', { de: '/de/garden', en: '/en/garden' });
const GARDEN_EN = content('en', 'garden', 'The garden', { de: '/de/garden', en: '/en/garden' });
const WORKSHOP = content('en', 'workshop', 'The workshop', { de: '/de', en: '/en/workshop' });
const FROST = content('de', 'frost', 'Der erste Frost', { de: '/de/frost', en: '/en/frost' });
const RIVER = content('de', 'am-fluss', 'Am Fluss', { de: '/de/am-fluss', en: '/en/by-the-river' });
// A tag's page: its label as the heading, its pages as tiles; a later page
// of them has its number in its title and the pager's nav.
const tag = (lang, path, label, nav, tiles, where = '') => ({
  ...content(lang, `tags/${path}`, label, nav),
  title: `${label}${where && ` – ${where}`} – ${NAME}`,
  navs: where ? 2 : 1,
  tiles,
});
const FLUSS = tag('de', 'fluss', 'Fluss', { de: '/de/tags/fluss', en: '/en/tags/river' }, ['Am Fluss', 'Der erste Frost']);
const RIVER_TAG = tag('en', 'river', 'River', { de: '/de/tags/fluss', en: '/en/tags/river' }, ['By the river', 'The first frost']);

// Where the heading `id` stands: on the screen, below the fixed header.
function heading(page, id) {
  return page.evaluate((id) => {
    const box = document.getElementById(id).getBoundingClientRect();
    const header = document.querySelector('header').getBoundingClientRect();
    return { shown: box.top >= header.bottom && box.bottom <= innerHeight, scrolled: scrollY > 0 };
  }, id);
}

function nextEvent(page, name) {
  return page.evaluate(
    (name) => void (window.__next = new Promise((resolve) => document.addEventListener(name, () => resolve(), { once: true }))),
    name,
  );
}
const event = (page) => page.evaluate(() => window.__next);

// A click that htmx answers with a swap into main: the document stays.
async function boosted(page, locator, path) {
  await page.evaluate(() => (window.__sameDocument = true));
  await nextEvent(page, 'htmx:afterSettle');
  await locator.click();
  await event(page);
  await page.waitForURL((url) => url.pathname === path);
  assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the document was loaded anew');
}

async function restore(page, go, path) {
  await nextEvent(page, 'htmx:historyRestore');
  await go();
  await event(page);
  assert.equal(await page.evaluate(() => location.pathname), path);
}

describe('the example site in chromium', { timeout: 150000 }, () => {
  let server;
  let browser;
  let page;
  const failed = [];
  const errors = [];
  const statuses = new Map();

  before(async () => {
    server = await startServer();
    browser = await launchBrowser();
    const context = await browser.newContext({ locale: 'de-DE', viewport: { width: 1280, height: 800 } });
    page = await context.newPage();
    page.setDefaultTimeout(15000);
    page.on('requestfailed', (req) => {
      const why = req.failure()?.errorText;
      if (why !== 'net::ERR_ABORTED') failed.push(`${req.url()}: ${why}`);
    });
    page.on('pageerror', (err) => errors.push(err.message));
    page.on('console', (msg) => {
      if (msg.type() === 'error' && !msg.text().includes('404')) errors.push(msg.text());
    });
    page.on('response', (res) => {
      const url = new URL(res.url());
      if (url.origin === server.origin) statuses.set(url.pathname, res.status());
      else failed.push(`a request left the site: ${res.url()}`);
    });
  });

  after(async () => {
    await browser?.close();
    server?.stop();
  });

  test('the home page shows the first German pages as tiles, pictures loaded, nothing shifting', async () => {
    await page.addInitScript(() => {
      window.__shift = 0;
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) if (!e.hadRecentInput) window.__shift += e.value;
      }).observe({ type: 'layout-shift', buffered: true });
    });
    await page.goto(`${server.origin}/`, { waitUntil: 'load' });
    await page.evaluate(() => document.fonts.ready);
    assert.deepEqual(await state(page), home('de'));
    await screenshot(page, 'site-home.png');
    await page.waitForFunction(() =>
      [...document.querySelectorAll('main img')].slice(0, 2).every((img) => img.complete && img.naturalWidth > 0),
    );
    const pictures = await page.evaluate(() =>
      [...document.querySelectorAll('main img')].slice(0, 2).map((img) => ({
        loaded: img.complete && img.naturalWidth > 0,
        webp: img.currentSrc.endsWith('.webp'),
        fills: img.getBoundingClientRect().width === document.documentElement.clientWidth,
      })),
    );
    assert.deepEqual(pictures, [
      { loaded: true, webp: true, fills: true },
      { loaded: true, webp: true, fills: true },
    ]);
    assert.ok((await page.evaluate(() => window.__shift)) < 0.01, 'the page shifted while it loaded');
  });

  test('a tile opens its page in place, with its title, language and links', async () => {
    await boosted(page, page.locator('main a[href="/de/garden"]'), '/de/garden');
    assert.deepEqual(await state(page), GARDEN_DE);
    const picture = await page.evaluate(() => {
      const img = document.querySelectorAll('main img')[1];
      img.scrollIntoView();
      return { alt: img.alt, width: img.getAttribute('width'), height: img.getAttribute('height') };
    });
    assert.deepEqual(picture, { alt: 'Plan der vier Beete: Kräuter, Kürbis, Bohnen und Blumen', width: '1200', height: '800' });
    await page.locator('main table').waitFor({ state: 'visible' });
    await screenshot(page, 'site-page.png');
  });

  test('the language switch swaps in the page in the other language', async () => {
    await boosted(page, page.locator('header nav a[hreflang="en"]'), '/en/garden');
    assert.deepEqual(await state(page), GARDEN_EN);
  });

  test('Back and Forward restore each page with its title, language and links', async () => {
    await restore(page, () => page.goBack(), '/de/garden');
    assert.deepEqual(await state(page), GARDEN_DE);
    await restore(page, () => page.goBack(), '/de/');
    assert.deepEqual(await state(page), home('de'));
    await restore(page, () => page.goForward(), '/de/garden');
    assert.deepEqual(await state(page), GARDEN_DE);
    await restore(page, () => page.goForward(), '/en/garden');
    assert.deepEqual(await state(page), GARDEN_EN);
    // From the server, when htmx's history cache has nothing.
    await page.evaluate(() => sessionStorage.removeItem('htmx-history-cache'));
    await restore(page, () => page.goBack(), '/de/garden');
    assert.deepEqual(await state(page), GARDEN_DE);
  });

  test('a page in English only: its German link leads to the German home page', async () => {
    await page.goto(`${server.origin}/en/page/2`);
    await boosted(page, page.locator('main a[href="/en/workshop"]'), '/en/workshop');
    assert.deepEqual(await state(page), WORKSHOP);
    await boosted(page, page.locator('header nav a[hreflang="de"]'), '/de');
    assert.deepEqual(await state(page), { ...home('de'), path: '/de' });
  });

  test('an address without a page shows the site\'s page that says so, loaded or swapped in', async () => {
    const response = await page.goto(`${server.origin}/de/workshop`);
    assert.equal(response.status(), 404);
    const missing = {
      path: '/de/workshop',
      lang: 'de',
      title: `Seite nicht gefunden – ${NAME}`,
      nav: { de: '/de', en: '/en/workshop' },
      navs: 1,
      heading: 'Seite nicht gefunden',
      tiles: [],
    };
    assert.deepEqual(await state(page), missing);
    await screenshot(page, 'site-404.png');
    await boosted(page, page.locator('main a[hreflang="en"]'), '/en/workshop');
    assert.deepEqual(await state(page), WORKSHOP);

    // A link to nowhere, as a page's text might hold one.
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = '/en/nowhere';
      a.id = 'nowhere';
      a.textContent = 'nowhere';
      document.querySelector('main section').append(a);
      htmx.process(a);
    });
    await boosted(page, page.locator('#nowhere'), '/en/nowhere');
    assert.equal(statuses.get('/en/nowhere'), 404);
    assert.deepEqual(await state(page), {
      ...missing,
      path: '/en/nowhere',
      lang: 'en',
      title: `Page not found – ${NAME}`,
      nav: { de: '/de', en: '/en' },
      heading: 'Page not found',
    });
    await restore(page, () => page.goBack(), '/en/workshop');
    assert.deepEqual(await state(page), WORKSHOP);
  });

  test('the home text, a dated tile, its page with the feed, and a heading reached by its fragment', async () => {
    await page.goto(`${server.origin}/de/`);
    assert.match(await page.locator('main section').first().textContent(), /^Ein Hang über dem Fluss/);
    assert.equal(
      await page.evaluate(() => document.querySelector('link[rel="alternate"][type="application/atom+xml"]')?.getAttribute('href')),
      '/de/feed.xml',
    );
    const tile = page.locator('main a[href="/de/frost"]:has(h2)');
    assert.deepEqual(await tile.locator('time').evaluate((t) => [t.dateTime, t.textContent]), ['2026-11-18', '18. November 2026']);
    await boosted(page, tile, '/de/frost');
    assert.deepEqual(await state(page), FROST);
    assert.equal(await page.locator('main h1 + p time').getAttribute('datetime'), '2026-11-18');
    await screenshot(page, 'site-dated.png');

    await boosted(page, page.locator('main a[href="/de/am-fluss#was-bleibt"]'), '/de/am-fluss');
    assert.deepEqual(await state(page), RIVER);
    await page.waitForFunction(() => scrollY > 0);
    assert.deepEqual(await heading(page, 'was-bleibt'), { shown: true, scrolled: true });
    assert.equal(await page.evaluate(() => location.hash), '#was-bleibt');
    await screenshot(page, 'site-fragment.png');

    await restore(page, () => page.goBack(), '/de/frost');
    assert.deepEqual(await state(page), FROST);
    await restore(page, () => page.goForward(), '/de/am-fluss');
    assert.deepEqual(await state(page), RIVER);
    // Its language switch leads to its address in English.
    await boosted(page, page.locator('header nav a[hreflang="en"]'), '/en/by-the-river');
    assert.deepEqual(await state(page), content('en', 'by-the-river', 'By the river', RIVER.nav));
  });

  test('a tag under a page\'s heading opens its page, whose language switch leads to the same tag', async () => {
    await page.goto(`${server.origin}/de/frost`);
    assert.deepEqual(
      await page.locator('main h1 ~ ul a[rel="tag"]').evaluateAll((as) => as.map((a) => a.textContent)),
      ['Gärten', 'Fluss', 'Winter'],
    );
    await boosted(page, page.locator('main a[rel="tag"][href="/de/tags/fluss"]'), '/de/tags/fluss');
    assert.deepEqual(await state(page), FLUSS);
    await screenshot(page, 'site-tag.png');
    await boosted(page, page.locator('header nav a[hreflang="en"]'), '/en/tags/river');
    assert.deepEqual(await state(page), RIVER_TAG);
    await restore(page, () => page.goBack(), '/de/tags/fluss');
    assert.deepEqual(await state(page), FLUSS);

    // Paged as the home page: the next page, and its language switch to
    // the same page of the tag in English.
    await page.goto(`${server.origin}/de/tags/gaerten`);
    await boosted(page, page.locator('main a[rel="next"]'), '/de/tags/gaerten/page/2');
    const next = { de: '/de/tags/gaerten/page/2', en: '/en/tags/gardens/page/2' };
    assert.deepEqual(await state(page), tag('de', 'gaerten/page/2', 'Gärten', next, ['Notizen'], 'Seite 2 von 2'));
    await boosted(page, page.locator('header nav a[hreflang="en"]'), '/en/tags/gardens/page/2');
    assert.deepEqual(
      await state(page),
      tag('en', 'gardens/page/2', 'Gardens', next, ['Notes', 'The workshop'], 'Page 2 of 2'),
    );

    // A tag without a German page: the switch leads to the German list of tags.
    await page.goto(`${server.origin}/en/tags/tools`);
    await boosted(page, page.locator('header nav a[hreflang="de"]'), '/de/tags');
    assert.deepEqual(await state(page), content('de', 'tags', 'Schlagwörter', { de: '/de/tags', en: '/en/tags' }));
  });

  // What a visitor sees of a page of results.
  const results = () =>
    page.evaluate(() => ({
      path: location.pathname,
      q: new URLSearchParams(location.search).get('q'),
      field: document.querySelector('header input[name="q"]').value,
      title: document.title,
      count: document.querySelector('main .search-count')?.textContent ?? null,
      hits: [...document.querySelectorAll('main .search-hits h2 a')].map((a) => a.getAttribute('href')),
      nav: Object.fromEntries([...document.querySelectorAll('header nav a')].map((a) => [a.hreflang, a.getAttribute('href')])),
    }));
  const BAEUME = {
    path: '/de/suche',
    q: 'Bäume',
    field: 'Bäume',
    title: `Bäume – Suche – ${NAME}`,
    count: '1 Ergebnis für „Bäume“',
    hits: ['/de/frost'],
    nav: { de: '/de/suche?q=B%C3%A4ume', en: '/en/search?q=B%C3%A4ume' },
  };

  test('a query typed into the header shows its results in place, kept by Back and Forward', async () => {
    await page.goto(`${server.origin}/de/`);
    await page.evaluate(() => (window.__sameDocument = true));
    const field = page.locator('header input[name="q"]');
    // The start of a word while typing, then the word: its page takes the
    // place of the start's in the history.
    await nextEvent(page, 'htmx:afterSettle');
    await field.fill('Bäu');
    await event(page);
    await page.waitForURL((url) => url.searchParams.get('q') === 'Bäu');
    assert.deepEqual((await results()).hits, ['/de/frost']);
    const entries = await page.evaluate(() => history.length);
    await nextEvent(page, 'htmx:afterSettle');
    await field.fill('Bäume');
    await event(page);
    await page.waitForURL((url) => url.searchParams.get('q') === 'Bäume');
    assert.deepEqual(await results(), BAEUME);
    assert.equal(await page.evaluate(() => history.length), entries);
    assert.equal(await page.evaluate(() => window.__sameDocument), true, 'the document was loaded anew');
    await screenshot(page, 'search-results.png');

    await boosted(page, page.locator('main .search-hits a[href="/de/frost"]'), '/de/frost');
    assert.deepEqual(await state(page), FROST);
    await restore(page, () => page.goBack(), '/de/suche');
    assert.deepEqual(await results(), BAEUME);
    await restore(page, () => page.goForward(), '/de/frost');
    assert.deepEqual(await state(page), FROST);
    // Reloaded, the address alone brings the same results.
    await page.reload();
    await page.goto(`${server.origin}/de/suche?q=B%C3%A4ume`);
    assert.deepEqual(await results(), BAEUME);
  });

  test('without JavaScript the form sends the query and the whole page of results comes back', async () => {
    const context = await browser.newContext({ javaScriptEnabled: false, viewport: { width: 390, height: 800 } });
    const plain = await context.newPage();
    await plain.goto(`${server.origin}/en/`);
    await plain.locator('header input[name="q"]').fill('willo');
    await Promise.all([plain.waitForURL((url) => url.pathname === '/en/search'), plain.keyboard.press('Enter')]);
    assert.equal(new URL(plain.url()).search, '?q=willo');
    assert.deepEqual(
      await plain.evaluate(() => [...document.querySelectorAll('main .search-hits h2 a')].map((a) => a.getAttribute('href'))),
      ['/en/by-the-river'],
    );
    assert.equal(await plain.locator('main .search-count').textContent(), '1 result for “willo”');
    await screenshot(plain, 'search-results-narrow.png');
    await context.close();
  });

  test('nothing failed to load, left the site or raised an error', () => {
    assert.deepEqual(failed, []);
    assert.deepEqual(errors, []);
    const bad = [...statuses].filter(([path, status]) => status >= 400 && !['/de/workshop', '/en/nowhere'].includes(path));
    assert.deepEqual(bad, []);
  });
});
