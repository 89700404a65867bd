// The browser build in a real browser, as a phone plays it: Debian's chromium (headless, no
// GPU: WebGL 2 on SwiftShader) driven by puppeteer-core, with a phone's viewport and touch
// events sent through the DevTools protocol. It opens the page, taps PLAY, drags the stick
// until money is picked up, kills the browser (as a phone kills a tab), starts it again on
// the same profile and sees the money kept; plays content/demo.json in the page; plays with a
// stand-in gamepad on the Gamepad API; and takes screenshots of the title and the City,
// portrait and landscape, into docs/screenshots/.
//
// Usage: node page_test.mjs BUILD_DIR   (CHROMIUM=path picks the browser; FPS_SECONDS=30
// measures the frame rate in the City for that long, default 5)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { serve } from './serve.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const buildDir = resolve(process.argv[2] || join(here, '../../build/web'));
const shots = resolve(here, '../../docs/screenshots');
const fpsSeconds = Number(process.env.FPS_SECONDS || 5);
const PORTRAIT = { width: 390, height: 844, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const LANDSCAPE = { ...PORTRAIT, width: 844, height: 390 };

function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'], { encoding: 'utf8' }).trim();
  } catch {
    throw new Error('no chromium on PATH (scripts/setup --web installs Debian\'s; CHROMIUM=path picks another)');
  }
}

const results = [];
let failed = 0;
function check(name, ok, detail = '') {
  results.push(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ': ' + detail : ''}`);
  console.log(results[results.length - 1]);
  if (!ok) failed++;
  return ok;
}

async function launch(profile) {
  const args = [
    '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader', '--autoplay-policy=user-gesture-required',
  ];
  // Chromium will not start as root with its sandbox; users are not root, and keep it.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: chromiumPath(), headless: true, userDataDir: profile, args,
    protocolTimeout: 120000,
  });
}

async function open(browser, url, viewport) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  page.on('pageerror', (e) => console.log('page error: ' + e.message));
  const opened = Date.now();
  await page.goto(url, { waitUntil: 'load' });
  return { page, opened };
}

const query = (page) => page.evaluate(() => window.backstreets && window.backstreets.query());

async function waitFor(page, what, test, seconds) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    let state = null;
    try { state = await query(page); } catch { /* the module is still loading */ }
    if (state && test(state)) return state;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}; last state: ${JSON.stringify(state && { scene: state.scene, money: state.money, texts: state.texts?.map((t) => t.text) })}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Game pixels (from the bottom-left of the drawable) to the page's CSS pixels.
async function toPage(page, x, y) {
  return page.evaluate((x, y) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.left + (x * r.width) / c.width, y: r.top + ((c.height - y) * r.height) / c.height };
  }, x, y);
}

async function touch(cdp, type, points) {
  await cdp.send('Input.dispatchTouchEvent', {
    type, touchPoints: points.map((p) => ({ x: p.x, y: p.y, id: 1, radiusX: 4, radiusY: 4, force: 1 })),
  });
}

async function tapText(page, cdp, label) {
  const state = await waitFor(page, `"${label}" on the screen`, (s) => s.texts.some((t) => t.text === label), 10);
  const t = state.texts.find((t) => t.text === label);
  const p = await toPage(page, t.x + t.w / 2, t.y + t.h / 2);
  await touch(cdp, 'touchStart', [p]);
  await new Promise((r) => setTimeout(r, 80));
  await touch(cdp, 'touchEnd', []);
}

async function shoot(page, name) {
  mkdirSync(shots, { recursive: true });
  await page.screenshot({ path: join(shots, name) });
}

const server = await serve(buildDir, 0);
const base = `http://127.0.0.1:${server.address().port}/`;
const profile = mkdtempSync(join(tmpdir(), 'backstreets-page-test-'));
try {
  // 1. The title, PLAY, the City, a walk into money.
  let browser = await launch(profile);
  let { page, opened } = await open(browser, base, PORTRAIT);
  const title = await waitFor(page, 'the title', (s) => s.scene === 'Title' && s.texts.some((t) => t.text === 'PLAY'), 30);
  const titleSeconds = (Date.now() - opened) / 1000;
  check('the title shows PLAY', true, `${titleSeconds.toFixed(2)} s after opening; canvas ${title.width}x${title.height}`);
  check('no gamepad: none is taken up', title.gamepad === '', JSON.stringify(title.gamepad));
  check('the canvas is at the device pixel ratio', title.width === PORTRAIT.width * 2 && title.height === PORTRAIT.height * 2,
    `${title.width}x${title.height}`);
  const startMoney = title.money;
  await shoot(page, 'web-title-portrait.png');

  const cdp = await page.target().createCDPSession();
  await tapText(page, cdp, 'PLAY');
  const city = await waitFor(page, 'the City', (s) => s.scene === 'City' && s.joysticks.length > 0, 20);
  const citySeconds = (Date.now() - opened) / 1000;
  check('PLAY opens the City', true, `first City frame ${citySeconds.toFixed(2)} s after opening the page`);
  await shoot(page, 'web-city-portrait.png');

  // The stick: press at its centre and drag up, held until money is picked up.
  const stick = city.joysticks[0];
  const centre = await toPage(page, stick.x + stick.w / 2, stick.y + stick.h / 2);
  const up = { x: centre.x, y: centre.y - 60 };
  await touch(cdp, 'touchStart', [centre]);
  for (let i = 1; i <= 6; i++) await touch(cdp, 'touchMove', [{ x: centre.x, y: centre.y - 10 * i }]);
  let walked;
  try {
    walked = await waitFor(page, 'money', (s) => s.money > startMoney, 30);
  } finally {
    await touch(cdp, 'touchEnd', []);
  }
  check('a drag on the stick walks into money', walked.money > startMoney, `${startMoney} -> ${walked.money}`);

  // Saved on IndexedDB after the write: wait for that sync, then kill the browser outright.
  const synced = await page.evaluate(() => new Promise((done) => {
    const start = window.backstreets.syncs;
    const t0 = performance.now();
    (function wait() {
      if (window.backstreets.syncs > start || performance.now() - t0 > 3000) done(window.backstreets.syncs);
      else setTimeout(wait, 50);
    })();
  }));
  check('the store was synced to IndexedDB', synced > 0, `${synced} syncs`);

  // Frame rate in the City, on SwiftShader.
  const fps = await page.evaluate((seconds) => new Promise((done) => {
    const start = window.backstreets.frames, t0 = performance.now();
    setTimeout(() => done(((window.backstreets.frames - start) * 1000) / (performance.now() - t0)), seconds * 1000);
  }), fpsSeconds);
  check('frames in the City', fps > 0, `${fps.toFixed(1)} fps over ${fpsSeconds} s at ${PORTRAIT.width}x${PORTRAIT.height} css px, ratio 2`);
  browser.process().kill('SIGKILL');
  await new Promise((r) => setTimeout(r, 500));

  // 2. The browser again, on the same profile: the money is still there.
  browser = await launch(profile);
  ({ page, opened } = await open(browser, base, PORTRAIT));
  const again = await waitFor(page, 'the title after a restart', (s) => s.scene === 'Title', 30);
  check('the money is kept after the browser is killed and started again', again.money === walked.money,
    `${again.money} (had ${walked.money})`);

  // 3. Landscape: the title and the City.
  await page.setViewport(LANDSCAPE);
  await new Promise((r) => setTimeout(r, 800));
  const wide = await query(page);
  check('landscape resizes the canvas', wide.width === LANDSCAPE.width * 2 && wide.height === LANDSCAPE.height * 2, `${wide.width}x${wide.height}`);
  await shoot(page, 'web-title-landscape.png');
  const cdp2 = await page.target().createCDPSession();
  await tapText(page, cdp2, 'PLAY');
  await waitFor(page, 'the City in landscape', (s) => s.scene === 'City', 20);
  await new Promise((r) => setTimeout(r, 1000));
  await shoot(page, 'web-city-landscape.png');

  // 4. The back gesture is the game's back: from the City to the title.
  await page.goBack().catch(() => {});
  const back = await waitFor(page, 'the title after back', (s) => s.scene === 'Title', 10).catch((e) => ({ error: e.message }));
  check('back returns to the title and stays on the page', back.scene === 'Title', back.error || '');
  await page.close();

  // 5. The demo scenario, played by the game in the page, headless (no frames drawn).
  const demo = await browser.newPage();
  await demo.goto(base + '?args=' + encodeURIComponent('--script /content/demo.json'), { waitUntil: 'load' });
  const report = await demo.waitForFunction(() => {
    const log = window.backstreets && window.backstreets.log.join('\n');
    const start = log ? log.indexOf('{') : -1;
    if (start < 0) return null;
    try { return JSON.parse(log.slice(start)); } catch { return null; }
  }, { timeout: 120000, polling: 200 }).then((h) => h.jsonValue());
  const missed = (report.expectations || []).filter((e) => !e.passed);
  check('content/demo.json passes in the page', report.passed === true,
    missed.length ? JSON.stringify(missed.slice(0, 3)) : `${report.frames} frames, ${(report.expectations || []).length} expectations`);
  await demo.close();

  // 6. A gamepad through the browser's Gamepad API (a stand-in: headless chromium has no pads).
  // Start pauses and resumes, and the left stick, pushed the way a thumb does, walks into money.
  const padPage = await browser.newPage();
  await padPage.setViewport(LANDSCAPE);
  await padPage.evaluateOnNewDocument(() => {
    const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
    const pad = { id: 'Test Pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard', timestamp: 1, axes: [0, 0, 0, 0], buttons };
    window.testPad = {
      press(button, down) { pad.buttons[button] = { pressed: down, touched: down, value: down ? 1 : 0 }; pad.timestamp++; },
      tilt(axis, value) { pad.axes = pad.axes.map((v, i) => (i === axis ? value : v)); pad.timestamp++; },
    };
    navigator.getGamepads = () => [pad];
  });
  await padPage.goto(base, { waitUntil: 'load' });
  const padTitle = await waitFor(padPage, 'the title with a gamepad', (s) => s.scene === 'Title' && s.texts.some((t) => t.text === 'PLAY'), 30);
  check('the gamepad is taken up', padTitle.gamepad !== '', JSON.stringify(padTitle.gamepad));
  const padCdp = await padPage.target().createCDPSession();
  await tapText(padPage, padCdp, 'PLAY');
  const padCity = await waitFor(padPage, 'the City with a gamepad', (s) => s.scene === 'City' && s.joysticks.length > 0, 20);
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const pressStart = async () => {
    await padPage.evaluate(() => window.testPad.press(9, true));
    await sleep(300);
    await padPage.evaluate(() => window.testPad.press(9, false));
  };
  await pressStart();
  const paused = await waitFor(padPage, 'RESUME after Start', (s) => s.texts.some((t) => t.text === 'RESUME'), 10).catch((e) => ({ error: e.message }));
  await pressStart();
  const resumed = await waitFor(padPage, 'play after Start again', (s) => !s.texts.some((t) => t.text === 'RESUME'), 10).catch((e) => ({ error: e.message }));
  check('Start on the gamepad pauses and resumes', !paused.error && !resumed.error, paused.error || resumed.error || '');
  for (const y of [-0.1, -0.3, -0.6, -1]) {
    await padPage.evaluate((y) => window.testPad.tilt(1, y), y);
    await sleep(100);
  }
  let padWalked;
  try {
    padWalked = await waitFor(padPage, 'money walking with the left stick', (s) => s.money > padCity.money, 30);
  } finally {
    await padPage.evaluate(() => window.testPad.tilt(1, 0)).catch(() => {});
  }
  check('the left stick walks into money', padWalked.money > padCity.money, `${padCity.money} -> ${padWalked.money}`);
  await browser.close();
} catch (error) {
  check('page test', false, error.stack || String(error));
} finally {
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
const passed = results.length - failed;
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
