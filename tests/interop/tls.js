// capsa-server over TLS (--tls-cert/--tls-key) with the real npm client: WebSocket, polling
// and its upgrade, and the plain HTTP routes, trusting a test CA made here with the openssl
// CLI (the client's `ca` option; the system's store is not touched). Without that CA the
// client is refused and nothing falls back to clear text; a clear-text client gets nothing.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const https = require('node:https');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { io } = require('socket.io-client');
const lib = require('./lib');
const { connect, next } = lib;

const serverBin = process.argv[2];
const caDir = fs.mkdtempSync(path.join(os.tmpdir(), 'capsa-tls-ca-'));
execFileSync(path.join(__dirname, '..', 'server', 'make_test_ca.sh'), [caDir]);
const pem = (name) => path.join(caDir, name);
const ca = fs.readFileSync(pem('ca.pem'));
let server;
const sockets = [];

function get(url, options = {}) {
  return new Promise((resolve, reject) => {
    const mod = url.startsWith('https:') ? https : http;
    const req = mod.get(url, { timeout: 3000, ...options }, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, body }));
    });
    req.on('timeout', () => req.destroy(new Error('timed out')));
    req.on('error', reject);
  });
}

// The server's exit code and standard error when it is started with `args` and should not run.
function refusedStart(args) {
  return new Promise((resolve) => {
    const proc = spawn(serverBin, ['--bind', '127.0.0.1', '--port', '0', '--db', path.join(caDir, 'refused.db'), ...args]);
    let err = '';
    proc.stderr.on('data', (d) => { err += d; });
    const timer = setTimeout(() => { proc.kill('SIGKILL'); }, 5000);
    proc.on('exit', (code) => { clearTimeout(timer); resolve({ code, err }); });
  });
}

async function tlsClient(transports, opts = {}) {
  const s = await connect(server.url, { transports, ca, ...opts });
  sockets.push(s);
  return s;
}

const cases = [
  ['a WebSocket over TLS plays the contract', async () => {
    assert.match(server.url, /^https:/);
    const s = await tlsClient(['websocket']);
    assert.equal(s.io.engine.transport.name, 'websocket');
    s.emit('list.rooms');
    assert.ok(Array.isArray((await next(s, 'list.rooms.response')).rooms));
  }],
  ['polling over TLS, then its upgrade to a WebSocket', async () => {
    const s = await tlsClient(['polling', 'websocket']);
    if (s.io.engine.transport.name !== 'websocket')
      await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('no upgrade within 3 s')), 3000);
        s.io.engine.once('upgrade', () => { clearTimeout(timer); resolve(); });
      });
    s.emit('list.rooms');
    assert.ok(Array.isArray((await next(s, 'list.rooms.response')).rooms));
    const polling = await tlsClient(['polling']);
    polling.emit('list.rooms');
    await next(polling, 'list.rooms.response');
  }],
  ['two TLS clients meet in a room', async () => {
    const host = await tlsClient(['websocket']), guest = await tlsClient(['polling']);
    const room = lib.roomString('tlshost', 7, 0, '424242');
    host.emit('create.rooms', { room, player: lib.player('tlshost', host), maxPlayers: 2 });
    await next(host, 'create.rooms.response');
    const hostTold = next(host, 'join.rooms.response');
    guest.emit('join.rooms', { room, player: lib.player('tlsguest', guest), maxPlayers: 2 });
    const [h, g] = await Promise.all([hostTold, next(guest, 'join.rooms.response')]);
    assert.deepEqual(h.players.map((p) => p.SocketId), [host.id, guest.id]);
    assert.deepEqual(g, h);
  }],
  ['the HTTP routes answer over HTTPS', async () => {
    assert.deepEqual(await get(server.url + '/healthz', { ca }), { status: 200, body: 'ok\n' });
    const config = await get(server.url + '/config.json', { ca });
    assert.equal(config.status, 200);
    JSON.parse(config.body);
    assert.equal((await get(server.url + '/no-such-route', { ca })).status, 404);
  }],
  ['without the test CA the client is refused, for a WebSocket and for polling', async () => {
    for (const transports of [['websocket'], ['polling']]) {
      const s = io(server.url, { reconnection: false, forceNew: true, timeout: 3000, transports });
      const error = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error('neither connected nor refused')), 4000);
        s.once('connect', () => { clearTimeout(timer); reject(new Error('connected without trusting the CA')); });
        s.once('connect_error', (e) => { clearTimeout(timer); resolve(e); });
      });
      s.close();
      // Polling's error says only "xhr poll error"; the WebSocket's names the certificate.
      const why = String(error.description && (error.description.message || error.description)) + ' ' + error.message;
      if (transports[0] === 'websocket') assert.match(why, /certificate|self.signed|issuer/i, why);
    }
    await assert.rejects(get(server.url + '/healthz'), /certificate|issuer/);
  }],
  ['clear text to the TLS port gets no answer at all', async () => {
    await assert.rejects(get(server.url.replace('https:', 'http:') + '/healthz'), /hang up|reset|ECONNRESET/);
    const s = io(server.url.replace('https:', 'http:'), { reconnection: false, forceNew: true, timeout: 2000,
                                                          transports: ['websocket'] });
    await new Promise((resolve, reject) => {
      s.once('connect', () => reject(new Error('a clear-text WebSocket connected')));
      s.once('connect_error', () => resolve());
    });
    s.close();
  }],
  ['past the connection cap TLS handshakes get 503, and health checks over TLS keep a reserve', async () => {
    const full = await lib.startServer(['--max-connections', '1', '--health-address', '127.0.0.1',
                                        '--tls-cert', pem('server.pem'), '--tls-key', pem('server.key')]);
    const held = [];
    const idle = (n) => Promise.all(Array.from({ length: n }, () => new Promise((resolve, reject) => {
      const s = net.connect({ host: '127.0.0.1', port: full.port, localAddress: '127.0.0.2' }, () => resolve(s));
      s.on('error', reject);
      held.push(s);
    })));
    const status = async (p) => (await get(full.url + p, { ca })).status;
    try {
      await idle(30);   // past the TCP cap of 2 x 1 + 16, each waiting in its TLS handshake
      await lib.sleep(100);
      assert.equal(await status('/socket.io/?EIO=4&transport=polling'), 503);
      assert.equal(await status('/healthz'), 200);
      await idle(70);   // every answer past the cap in use too
      await lib.sleep(100);
      assert.equal(await status('/healthz'), 200);
      assert.equal(await status('/metrics'), 200);
    } finally {
      for (const s of held) s.destroy();
      assert.equal(await lib.stopServer(full), 0);
    }
  }],
  ['a bad certificate or key stops the server at start with a clear line', async () => {
    const table = [
      [['--tls-cert', pem('server.pem')], /--tls-cert and --tls-key go together/],
      [['--tls-cert', pem('server.pem'), '--tls-key', pem('missing.key')], /cannot read --tls-key .*missing\.key/],
      [['--tls-cert', pem('server.key'), '--tls-key', pem('server.key')], /--tls-cert .* is not a PEM certificate/],
      [['--tls-cert', pem('server.pem'), '--tls-key', pem('other-ca.key')], /cannot be used with .*server\.pem: key values mismatch/],
    ];
    for (const [args, why] of table) {
      const { code, err } = await refusedStart(args);
      assert.notEqual(code, 0, args.join(' '));
      assert.match(err, why, args.join(' '));
    }
  }],
];

(async () => {
  server = await lib.startServer(['--tls-cert', pem('server.pem'), '--tls-key', pem('server.key')]);
  process.on('exit', () => {
    try { process.kill(server.proc.pid, 'SIGKILL'); } catch (e) { /* already gone */ }
    fs.rmSync(caDir, { recursive: true, force: true });
  });
  const failed = await lib.run(cases);
  for (const s of sockets) s.close();
  const code = await lib.stopServer(server);
  if (code !== 0) console.log(`FAIL server exit code ${code} after SIGTERM`);
  process.exit(failed || code !== 0 ? 1 : 0);
})();
