// The spectators' side of capsa-server: the read-only /watch namespace with the real npm
// client, then the /watch page in Debian's chromium (driven by playwright-core) while two
// bots play, and the operator's dashboard under capsa-load's traffic.
// Usage: node watch.js <capsa-server> [screenshot folder] [capsa-load]
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync, spawn } = require('node:child_process');
const { io } = require('socket.io-client');
const { startServer, stopServer, next, record, sleep, player, roomString, metrics, waitFor, run } = require('../interop/lib.js');

const shots = process.argv[3] || fs.mkdtempSync(path.join(os.tmpdir(), 'capsa-web-'));
const loadBin = process.argv[4];
const operatorToken = 'dashboard-test-token-0123456789';
const xssName = '<img src=x onerror=alert(1)>';
let server;
const sockets = [];

function client(nsp = '/', opts = {}) {
  const s = io(server.url + nsp, { reconnection: false, forceNew: true, timeout: 3000, ...opts });
  sockets.push(s);
  // The first view comes with the CONNECT answer: kept for `update` to find.
  s.last = {};
  s.onAny((event, body) => { s.last[event] = body; });
  return new Promise((resolve, reject) => {
    s.once('connect', () => resolve(s));
    s.once('connect_error', reject);
  });
}

// Two bots in one match by quick join; the host's room (and its code) is kept.
async function match(nameA, nameB, code, viruses = 12) {
  const a = await client();
  const b = await client();
  const idA = 'w' + code + 'a', idB = 'w' + code + 'b';
  const room = roomString(idA, viruses, 1, code);
  a.emit('quick.rooms', { room, player: { ...player(idA, a), Username: nameA, CountryCode: 'FR' }, maxPlayers: 2 });
  await next(a, 'quick.rooms.response');
  const started = Promise.all([next(a, 'quick.join.rooms.response'), next(b, 'quick.join.rooms.response')]);
  b.emit('quick.rooms', { room: roomString(idB, 30, 2, '9' + code.slice(1)), player: { ...player(idB, b), Username: nameB, CountryCode: 'JP' }, maxPlayers: 2 });
  await started;
  return { a, b, room, idA, idB };
}

// The current "matches" (or "match") view once it satisfies `ok`.
function update(spectator, event, ok, ms = 3000) {
  if (event in spectator.last && ok(spectator.last[event])) return Promise.resolve(spectator.last[event]);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { spectator.off(event, on); reject(new Error(`no fitting "${event}" within ${ms} ms`)); }, ms);
    function on(body) {
      if (!ok(body)) return;
      clearTimeout(timer);
      spectator.off(event, on);
      resolve(body);
    }
    spectator.on(event, on);
  });
}

const namespaceCases = [
  ['a spectator sees the running match and its counts, and no id or token', async () => {
    const m = await match('Ana', 'Bo', '314159');
    const spectator = await client('/watch');
    const first = await update(spectator, 'matches', (l) => l.some((x) => x.code === '314159'));
    const seen = first.find((x) => x.code === '314159');
    assert.deepEqual(seen.seats.map((s) => [s.name, s.country, s.left]), [['Ana', 'FR', 12], ['Bo', 'JP', 12]]);
    assert.equal(seen.viruses, 12);
    m.a.emit('eat.monster.games', { room: m.room, monster: 9 });
    m.b.emit('eat.monster.games', { room: m.room, monster: 11 });
    const later = await update(spectator, 'matches', (l) => l.some((x) => x.code === '314159' && x.seats[0].left === 9 && x.seats[1].left === 11));
    const text = JSON.stringify(later);
    for (const secret of [m.a.id, m.b.id, m.idA, m.idB]) assert.ok(!text.includes(secret), `spectator saw ${secret}`);
    // One match alone, by its code, as the shared link asks for it.
    const one = await client('/watch', { auth: { room: '314159' } });
    const only = await update(one, 'match', (x) => x !== null);
    assert.equal(only.code, '314159');
    assert.deepEqual(only.seats.map((s) => s.left), [9, 11]);
    m.a.close();
    m.b.close();
    assert.equal(await next(one, 'match', 3000), null);   // the match ended: the page is told
    spectator.close();
    one.close();
  }],
  ['the namespace refuses writes, reaches no player, and drops a spammer', async () => {
    const m = await match('Cy', 'Di', '271828');
    const seenA = record(m.a), seenB = record(m.b);
    const spectator = await client('/watch');
    assert.equal(await spectator.timeout(2000).emitWithAck('eat.monster.games', { room: m.room, monster: 0 }), false);
    spectator.emit('win.games', { room: m.room });
    spectator.emit('chat.games', { room: m.room, id: 1 });
    await sleep(300);
    assert.deepEqual([...seenA, ...seenB].map((e) => e.event), []);
    const before = await metrics(server.url);
    assert.equal(before.value('capsa_spectators'), 1);
    assert.ok(before.value('capsa_spectator_refused_total') >= 3);
    const gone = new Promise((resolve) => spectator.once('disconnect', resolve));
    for (let i = 0; i < 20; i++) spectator.emit('list.rooms');
    await Promise.race([gone, sleep(3000).then(() => { throw new Error('spammer kept'); })]);
    await waitFor(async () => (await metrics(server.url)).value('capsa_spectators') === 0, 'spectator count back to 0');
    assert.ok((await metrics(server.url)).value('capsa_spectator_dropped_total') >= 1);
    // The match went on untouched: the players still relay to each other.
    const got = next(m.b, 'eat.monster.games.response');
    m.a.emit('eat.monster.games', { room: m.room, monster: 5 });
    assert.equal((await got).monster, 5);
    m.a.close();
    m.b.close();
  }],
  ['pages and bundle: types, caching, CSP, 404 for a bad code', async () => {
    for (const [url, type, cache] of [['/watch', 'text/html', 'no-cache'], ['/watch/123456', 'text/html', 'no-cache'],
      ['/web/watch.js', 'text/javascript', 'max-age'], ['/web/socket.io.min.js', 'text/javascript', 'max-age'],
      ['/web/watch.css', 'text/css', 'max-age']]) {
      const res = await fetch(server.url + url);
      assert.equal(res.status, 200, url);
      assert.ok(res.headers.get('content-type').startsWith(type), url);
      assert.ok(res.headers.get('cache-control').includes(cache), url);
      const csp = res.headers.get('content-security-policy');
      assert.ok(csp.includes("script-src 'self'") && !csp.includes('unsafe-inline'), url);
      assert.equal(res.headers.get('x-content-type-options'), 'nosniff');
      await res.arrayBuffer();
    }
    const page = await (await fetch(server.url + '/watch')).text();
    assert.ok(!/<script(?![^>]*\bsrc=)[^>]*>/.test(page), 'inline script in the page');
    for (const bad of ['/watch/12345', '/watch/1234567', '/watch/abcdef', '/watch/123456/x']) {
      assert.equal((await fetch(server.url + bad)).status, 404, bad);
    }
  }],
];

function findChromium() {
  if (process.env.CAPSA_CHROMIUM) return process.env.CAPSA_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try { return execFileSync('sh', ['-c', `command -v ${name}`]).toString().trim(); } catch (e) { /* next */ }
  }
  return null;
}

async function launch() {
  let chromium;
  try { ({ chromium } = require('playwright-core')); } catch (e) { return { why: 'playwright-core is not installed (scripts/setup)' }; }
  const executablePath = findChromium();
  if (!executablePath) return { why: 'chromium is not on PATH (scripts/setup installs it)' };
  try {
    const browser = await chromium.launch({
      executablePath, headless: true,
      args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'],
    });
    return { browser };
  } catch (e) {
    return { why: 'chromium cannot start here: ' + String(e.message).split('\n')[0] };
  }
}

// Opens `url` with every console error, page error and dialog recorded.
async function open(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 560 } });
  const problems = [];
  page.on('console', (msg) => { if (msg.type() === 'error') problems.push('console: ' + msg.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('dialog', (d) => { problems.push('dialog: ' + d.message()); d.dismiss(); });
  await page.goto(server.url + url);
  return { page, problems };
}

// Pixels of colour `rgb` in the canvas of the chart titled `title`.
const inked = (page, title, rgb) => page.evaluate(([t, [r, g, b]]) => {
  const chart = [...document.querySelectorAll('.chart')].find((c) => c.querySelector('.u-title')?.textContent === t);
  const canvas = chart && chart.querySelector('canvas');
  if (!canvas) return -1;
  const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let n = 0;
  for (let i = 0; i < px.length; i += 4) if (Math.abs(px[i] - r) < 30 && Math.abs(px[i + 1] - g) < 30 && Math.abs(px[i + 2] - b) < 30 && px[i + 3] > 128) n++;
  return n;
}, [title, rgb]);

const lefts = (page, code) => page.$$eval(`li[data-code="${code}"] .left`, (els) => els.map((e) => Number(e.textContent)));

function browserCases(browser) {
  return [
    ['the watch list follows a match live over websocket and over polling; names stay text', async () => {
      for (const [transport, code] of [['websocket', '161803'], ['polling', '141421']]) {
        const m = await match(xssName, 'Bot "two" & co', code, 20);
        const { page, problems } = await open(browser, '/watch' + (transport === 'polling' ? '?transport=polling' : ''));
        await page.waitForSelector(`li[data-code="${code}"]`, { timeout: 5000 });
        assert.equal(await page.evaluate(() => document.body.dataset.transport), transport);
        assert.deepEqual(await lefts(page, code), [20, 20]);
        // Both bots clear viruses; the page's counts go down with them.
        for (let left = 19; left >= 14; left--) {
          m.a.emit('eat.monster.games', { room: m.room, monster: left });
          m.b.emit('eat.monster.games', { room: m.room, monster: left + 2 });
          await sleep(120);
        }
        await page.waitForFunction((c) => {
          const els = document.querySelectorAll(`li[data-code="${c}"] .left`);
          return els.length === 2 && els[0].textContent === '14' && els[1].textContent === '16';
        }, code, { timeout: 5000 });
        const names = await page.$$eval(`li[data-code="${code}"] .name`, (els) => els.map((e) => e.textContent));
        assert.deepEqual(names, [xssName, 'Bot "two" & co']);
        assert.equal(await page.$$eval('main img', (els) => els.length), 0, 'a player name became markup');
        if (transport === 'websocket') {
          await page.screenshot({ path: path.join(shots, 'watch-list.png') });
          const one = await open(browser, '/watch/' + code);
          await one.page.waitForSelector(`li[data-code="${code}"]`, { timeout: 5000 });
          assert.deepEqual(await lefts(one.page, code), [14, 16]);
          await one.page.screenshot({ path: path.join(shots, 'watch-match.png') });
          await one.page.close();
          assert.deepEqual(one.problems, []);
        }
        m.a.close();
        m.b.close();
        await page.waitForSelector(`li[data-code="${code}"]`, { state: 'detached', timeout: 5000 });
        await page.close();
        assert.deepEqual(problems, []);
      }
    }],
  ];
}

async function dashboardCase(browser) {
  for (const auth of [undefined, 'Bearer wrong-token-wrong-token', 'Basic ' + operatorToken]) {
    const res = await fetch(server.url + '/dashboard/data', { headers: auth ? { Authorization: auth } : {} });
    assert.equal(res.status, 403, String(auth));
    assert.ok(!(await res.text()).includes(operatorToken));
  }
  const ok = await fetch(server.url + '/dashboard/data', { headers: { Authorization: 'Bearer ' + operatorToken } });
  assert.equal(ok.status, 200);
  assert.ok(Array.isArray((await ok.json()).t));

  const { page, problems } = await open(browser, '/dashboard');
  await page.fill('#token', operatorToken);
  await page.click('button[type=submit]');
  // Traffic to chart: capsa-load's players where the tool is built, else two bots.
  let load = null;
  const m = await match('Eve', 'Fay', '577215');
  if (loadBin) {
    load = spawn(loadBin, ['--port', String(server.port), '--server-pid', String(server.proc.pid), '--players', '200',
      '--events', '1500', '--rate', '40000'], { stdio: 'ignore' });
  }
  for (let i = 0; i < 40; i++) { m.a.emit('eat.monster.games', { room: m.room, monster: 40 - i }); await sleep(100); }
  await page.waitForFunction(() => Number(document.body.dataset.samples) >= 4, null, { timeout: 8000 });
  await page.screenshot({ path: path.join(shots, 'dashboard.png'), fullPage: true });
  // Relayed and received events coincide (the received line is drawn over): either colour.
  for (const title of ['Events per second', 'Connections', 'Matches']) {
    const n = (await inked(page, title, [232, 72, 59])) + (await inked(page, title, [59, 141, 232]));
    assert.ok(n > 20, `no line drawn in "${title}" (${n} pixels)`);
  }
  if (load) await new Promise((resolve) => { if (load.exitCode !== null) resolve(); else load.once('exit', resolve); });
  // Quiet now: the page's figures come to equal those of /metrics.
  const names = ['capsa_connections', 'capsa_rooms{state="playing"}', 'capsa_events_relayed_total', 'capsa_spectators'];
  let last = '';
  await waitFor(async () => {
    const metricsNow = await metrics(server.url);
    const onPage = await page.$$eval('#numbers td.value', (tds) => Object.fromEntries(tds.map((td) => [td.dataset.metric, Number(td.textContent)])));
    last = JSON.stringify({ onPage, metrics: names.map((n) => metricsNow.value(n)) });
    return names.every((n) => onPage[n] === metricsNow.value(n));
  }, 'dashboard figures equal to /metrics', 6000).catch((e) => { throw new Error(e.message + ': ' + last); });
  const relayed = await page.$eval('td[data-metric="capsa_events_relayed_total"]', (td) => Number(td.textContent));
  assert.ok(relayed >= 40, `relayed ${relayed}`);
  m.a.close();
  m.b.close();
  await page.close();
  assert.deepEqual(problems, []);
}

(async () => {
  const tokenDir = fs.mkdtempSync(path.join(os.tmpdir(), 'capsa-web-token-'));
  fs.writeFileSync(path.join(tokenDir, 'token'), operatorToken + '\n');
  // Limits lifted for the load tool's players, as capsa-load --spawn does.
  server = await startServer(['--admin-token-file', path.join(tokenDir, 'token'), '--event-rate', '10000000',
    '--event-burst', '10000000', '--max-per-address', '1000', '--max-pending-per-address', '1000']);
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch (e) { /* already gone */ } });
  let failed = await run(namespaceCases);
  const { browser, why } = await launch();
  if (browser) {
    failed += await run([...browserCases(browser),
      ['the dashboard needs the token, draws live charts and agrees with /metrics', () => dashboardCase(browser)]],
    { perCaseMs: 40000 });
    await browser.close();
    console.log('screenshots in ' + shots);
  } else {
    console.log('SKIP browser cases: ' + why);
  }
  for (const s of sockets) s.close();
  const code = await stopServer(server);
  if (code !== 0) console.log(`FAIL server exit code ${code} after SIGTERM`);
  if (server.stderr().includes(operatorToken)) { console.log('FAIL the operator token was logged'); failed++; }
  process.exit(failed || code !== 0 ? 1 : 0);
})();
