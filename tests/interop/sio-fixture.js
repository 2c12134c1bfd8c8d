// capsa-sio-fixture played with the real npm socket.io-client: the handshake's timings,
// both namespaces, the "auth" greeting, echoes and acknowledgements with binary
// arguments on WebSocket and on HTTP long-polling, and the connect timeout.
'use strict';
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const { io } = require('socket.io-client');
const { next, sleep, run } = require('./lib');

const fixtureBin = process.argv[2];

function startFixture() {
  const proc = spawn(fixtureBin, ['--bind', '127.0.0.1', '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('fixture did not start: ' + stderr)), 5000);
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
      if (m) { clearTimeout(timer); resolve({ proc, url: `http://127.0.0.1:${m[1]}`, stderr: () => stderr }); }
    });
    proc.on('exit', (code) => reject(new Error(`fixture exited early (${code}): ${stderr}`)));
  });
}

function stop(fixture) {
  return new Promise((resolve) => {
    if (fixture.proc.exitCode !== null) return resolve(fixture.proc.exitCode);
    const timer = setTimeout(() => process.kill(fixture.proc.pid, 'SIGKILL'), 5000);
    fixture.proc.once('exit', (code, sig) => { clearTimeout(timer); resolve(code === null ? sig : code); });
    process.kill(fixture.proc.pid, 'SIGTERM');
  });
}

const sockets = [];
// Connects and resolves with [socket, payload of its "auth" greeting].
function open(url, opts = {}) {
  const socket = io(url, { reconnection: false, forceNew: true, timeout: 3000, ...opts });
  sockets.push(socket);
  const greeted = next(socket, 'auth', 3000);
  return new Promise((resolve, reject) => {
    socket.once('connect', () => greeted.then((auth) => resolve([socket, auth]), reject));
    socket.once('connect_error', reject);
  });
}

const bytes = (...b) => Buffer.from(b);
// Mixed arguments: plain values, nested binary, and binary at the top level.
const args = () => [1, '2', { 3: [4, bytes(5, 6)], nil: null }, bytes(0, 255, 7), [true, { deep: bytes() }]];

function sameArgs(got, want) {
  assert.equal(got.length, want.length);
  // The client hands binary back as Buffer (Node) — compare as plain JSON with bytes spelled out.
  const plain = (v) => JSON.parse(JSON.stringify(v, (k, x) =>
    (x && x.type === 'Buffer' && Array.isArray(x.data)) ? { bytes: x.data } : x));
  assert.deepEqual(plain(got), plain(want));
}

async function main() {
  const fixture = await startFixture();
  const { url } = fixture;
  const transports = { websocket: ['websocket'], polling: ['polling'], upgrade: ['polling', 'websocket'] };

  const cases = [
    ['the handshake carries pingInterval 300, pingTimeout 200, maxPayload 1000000', async () => {
      const res = await fetch(`${url}/socket.io/?EIO=4&transport=polling`);
      const text = await res.text();
      assert.equal(text[0], '0');
      const open = JSON.parse(text.slice(1));
      assert.equal(open.pingInterval, 300);
      assert.equal(open.pingTimeout, 200);
      assert.equal(open.maxPayload, 1000000);
      assert.deepEqual(open.upgrades, ['websocket']);
    }],
    ['each connection is greeted with "auth" and its CONNECT payload', async () => {
      const [, auth] = await open(url, { auth: { token: 'abc', n: [1, 2] } });
      assert.deepEqual(auth, { token: 'abc', n: [1, 2] });
      const [, none] = await open(url);
      assert.deepEqual(none, {});
      const [, custom] = await open(url + '/custom', { auth: { on: 'custom' } });
      assert.deepEqual(custom, { on: 'custom' });
    }],
    ...Object.entries(transports).flatMap(([name, list]) => [
      [`"message" comes back as "message-back" with binary arguments (${name})`, async () => {
        const [socket] = await open(url, { transports: list });
        const back = new Promise((resolve) => socket.once('message-back', (...got) => resolve(got)));
        socket.emit('message', ...args());
        sameArgs(await Promise.race([back, sleep(3000).then(() => { throw new Error('no message-back'); })]), args());
      }],
      [`"message-with-ack" is acknowledged with the same arguments (${name})`, async () => {
        const [socket] = await open(url + '/custom', { transports: list });
        const acked = new Promise((resolve) => socket.emit('message-with-ack', ...args(), (...got) => resolve(got)));
        sameArgs(await Promise.race([acked, sleep(3000).then(() => { throw new Error('no ack'); })]), args());
        const plain = await socket.timeout(3000).emitWithAck('message-with-ack', 'only');
        assert.equal(plain, 'only');
      }],
    ]),
    ['both namespaces on one connection, each with its own socket id', async () => {
      const manager = io(url, { reconnection: false, forceNew: true, autoConnect: false }).io;
      const main = manager.socket('/'), custom = manager.socket('/custom');
      sockets.push(main, custom);
      const greeted = Promise.all([next(main, 'auth', 3000), next(custom, 'auth', 3000)]);
      main.connect();
      custom.connect();
      await greeted;
      assert.notEqual(main.id, custom.id);
      const back = next(custom, 'message-back', 3000);
      const notMain = new Promise((resolve) => { main.once('message-back', () => resolve('main got it')); setTimeout(resolve, 300, 'ok'); });
      custom.emit('message', 'to custom');
      assert.equal(await back, 'to custom');
      assert.equal(await notMain, 'ok');
    }],
    ['an unknown namespace is refused with "Invalid namespace"', async () => {
      const socket = io(url + '/nope', { reconnection: false, forceNew: true });
      sockets.push(socket);
      const err = await new Promise((resolve, reject) => {
        socket.once('connect_error', resolve);
        socket.once('connect', () => reject(new Error('connected to /nope')));
      });
      assert.equal(err.message, 'Invalid namespace');
    }],
    ['a connection stays up across several heartbeats', async () => {
      const [socket] = await open(url);
      await sleep(1200);   // four ping intervals with their timeouts
      assert.equal(socket.connected, true);
      socket.emit('message', 'still here');
      assert.equal(await next(socket, 'message-back', 2000), 'still here');
    }],
    ['a session that never sends CONNECT is closed after about a second', async () => {
      const started = Date.now();
      const text = await (await fetch(`${url}/socket.io/?EIO=4&transport=polling`)).text();
      const sid = JSON.parse(text.slice(1)).sid;
      // Long-poll until the session ends; pings are answered so only the connect timeout applies.
      for (;;) {
        const res = await fetch(`${url}/socket.io/?EIO=4&transport=polling&sid=${sid}`);
        const body = await res.text();
        if (res.status !== 200 || body.split('\x1e').includes('1')) break;
        if (body.split('\x1e').includes('2')) {
          await fetch(`${url}/socket.io/?EIO=4&transport=polling&sid=${sid}`, { method: 'POST', body: '3' });
        }
        assert.ok(Date.now() - started < 3000, 'still open after 3 s');
      }
      const took = Date.now() - started;
      assert.ok(took >= 900 && took < 2500, `closed after ${took} ms`);
    }],
  ];

  const failed = await run(cases, { perCaseMs: 10000 });
  for (const s of sockets) s.close();
  const code = await stop(fixture);
  if (code !== 0) console.log(`FAIL the fixture exited with ${code} on SIGTERM: ${fixture.stderr()}`);
  process.exit(failed || code !== 0 ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
