// Engine.IO details a standard client or the protocol test suite relies on: a close sent by
// POST ends the pending poll with a noop; a second WebSocket of an upgraded session is
// accepted, then closed; faults end with a close frame that says why, never a bare TCP close.
'use strict';
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const lib = require('./lib');
const { sleep } = lib;

let server;

async function handshake() {
  const res = await fetch(`${server.url}/socket.io/?EIO=4&transport=polling`);
  const text = await res.text();
  return JSON.parse(text.slice(1)).sid;
}
const poll = (sid, init) => fetch(`${server.url}/socket.io/?EIO=4&transport=polling&sid=${sid}`, init);

// Resolves with {opened, code, reason} once the WebSocket closes (or fails after `ms`).
function webSocket(query, onOpen = () => {}, ms = 5000) {
  return new Promise((resolve, reject) => {
    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/socket.io/?EIO=4&transport=websocket${query}`);
    let opened = false;
    const timer = setTimeout(() => { ws.terminate(); reject(new Error(`not closed within ${ms} ms`)); }, ms);
    ws.on('open', () => { opened = true; onOpen(ws); });
    ws.on('error', () => {});
    ws.on('close', (code, reason) => { clearTimeout(timer); resolve({ opened, code, reason: reason.toString() }); });
  });
}

// Opens `n` TCP connections that send nothing; resolves once all are open.
async function idleSockets(url, n, localAddress) {
  const { port } = new URL(url);
  const open = [];
  for (let i = 0; i < n; ++i) {
    open.push(new Promise((resolve) => {
      const s = require('node:net').connect({ port: Number(port), host: '127.0.0.1', localAddress }, () => resolve(s));
      s.on('error', () => resolve(s));
    }));
  }
  return Promise.all(open);
}
const statusOf = (url) => Promise.race([fetch(url).then((r) => r.status, (e) => e.cause?.code ?? e.message),
  sleep(2000).then(() => 'silent')]);

const cases = [
  ['a close sent by POST answers the pending poll with a noop', async () => {
    const sid = await handshake();
    const pending = poll(sid).then((r) => r.text());
    await sleep(100);
    assert.equal((await poll(sid, { method: 'POST', body: '1' })).status, 200);
    assert.equal(await Promise.race([pending, sleep(2000).then(() => 'still pending')]), '6');
    assert.equal((await poll(sid)).status, 400);   // the session is gone
  }],
  ['a second WebSocket of an upgraded session is accepted, then closed', async () => {
    const sid = await handshake();
    let first;
    const upgraded = new Promise((resolve) => {
      webSocket(`&sid=${sid}`, (ws) => {
        first = ws;
        ws.on('message', (m) => { if (m.toString() === '3probe') { ws.send('5'); resolve(); } });
        ws.send('2probe');
      });
    });
    await upgraded;
    await sleep(50);
    const second = await webSocket(`&sid=${sid}`);
    assert.equal(second.opened, true);
    assert.equal(second.code, 1008);
    assert.equal(first.readyState, WebSocket.OPEN);   // the session's own WebSocket goes on
    first.close();
  }],
  ['invalid packets end with a close frame of their code', async () => {
    for (const [packet, code] of [['x', 1002], ['2', 1002], ['42[not json', 1007]]) {
      const closed = await webSocket('', (ws) => ws.once('message', () => ws.send(packet)));
      assert.equal(closed.code, code, `after ${JSON.stringify(packet)}`);
    }
  }],
  ['a stalled upgrade ends with a close frame', async () => {
    const sid = await handshake();
    const closed = await webSocket(`&sid=${sid}`);   // never probes
    assert.equal(closed.opened, true);
    assert.equal(closed.code, 1008);
    assert.equal(closed.reason, 'upgrade not completed');
    const pending = await Promise.race([poll(sid).then((r) => r.status), sleep(1000).then(() => 'pending')]);
    assert.equal(pending, 'pending');   // the session stays on polling
  }],
  ['past the connection cap handshakes get 503, and health checks keep a reserve', async () => {
    // The balancer's checks come from 127.0.0.1, the flood from 127.0.0.2.
    const full = await lib.startServer(['--max-connections', '1', '--health-address', '127.0.0.1']);
    const held = [];
    try {
      held.push(...await idleSockets(full.url, 30, '127.0.0.2'));   // past the TCP cap of 2 x 1 + 16
      await sleep(100);
      assert.equal(await statusOf(`${full.url}/socket.io/?EIO=4&transport=polling`), 503);
      assert.equal(await statusOf(`${full.url}/healthz`), 200);
      held.push(...await idleSockets(full.url, 70, '127.0.0.2'));   // every answer past the cap in use too
      await sleep(100);
      assert.equal(await statusOf(`${full.url}/healthz`), 200);
      assert.equal(await statusOf(`${full.url}/metrics`), 200);
    } finally {
      for (const s of held) s.destroy();
      assert.equal(await lib.stopServer(full), 0);
    }
  }],
  ['the packets of one POST reach the rival\'s waiting poll in one answer, across threads', async () => {
    // Four threads: the players' connections land on different ones, and the rival's poll
    // must not be answered while a POST body is still being fed. The client splits a long
    // burst into POSTs of at most maxPayload: one answer per POST at most.
    const busy = await lib.startServer(['--threads', '4', '--event-burst', '20000']);
    const sockets = [];
    try {
      for (let i = 0; i < 2; ++i) sockets.push(await lib.connect(busy.url, { transports: ['polling'] }));
      const [a, b] = sockets;
      const joined = sockets.map((s) => lib.next(s, 'quick.join.rooms.response'));
      for (const [i, s] of sockets.entries()) {
        const fb = `batch${i}`;
        s.emit('quick.rooms', { room: lib.roomString(fb, 10, 0, '000001'), player: lib.player(fb, s), maxPlayers: 2 });
        await lib.sleep(20);
      }
      const { room } = await joined[0];
      assert.equal((await joined[1]).room, room);
      // Events in each of b's poll answers that carried any; a's POSTs.
      let answers = [], inThisPoll = 0, posts = 0, got = 0;
      b.io.engine.transport.on('packet', (p) => { if (p.type === 'message') ++inThisPoll; });
      b.io.engine.transport.on('pollComplete', () => { if (inThisPoll) answers.push(inThisPoll); inThisPoll = 0; });
      a.io.engine.transport.on('drain', () => ++posts);
      b.on('eat.monster.games.response', () => ++got);
      // A race: a burst shows it only now and then, five show it nearly always.
      for (let burst = 0; burst < 5; ++burst) {
        answers = []; posts = 0; got = 0;
        await lib.sleep(50);   // b's poll is waiting
        for (let m = 0; m < 2000; ++m) a.emit('eat.monster.games', { room, monster: m });
        // Every event arrived, b's last poll is complete and a's last POST is answered.
        const sent = () => a.io.engine.transport.writable && a.io.engine.writeBuffer.length === 0;
        await lib.waitFor(() => got === 2000 && inThisPoll === 0 && sent(), `burst ${burst} relayed`, 5000);
        assert.equal(answers.reduce((x, y) => x + y, 0), 2000);
        assert.ok(answers.length <= posts, `burst ${burst}: ${posts} POSTs answered in ${answers.length} polls: ${answers.join(' ')}`);
      }
    } finally {
      for (const s of sockets) s.close();
      assert.equal(await lib.stopServer(busy), 0);
    }
  }],
];

(async () => {
  server = await lib.startServer(['--handshake-timeout', '500']);
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch (e) { /* gone */ } });
  const failed = await lib.run(cases);
  const code = await lib.stopServer(server);
  if (code !== 0) console.log(`FAIL server exit code ${code} after SIGTERM`);
  process.exit(failed || code !== 0 ? 1 : 0);
})();
