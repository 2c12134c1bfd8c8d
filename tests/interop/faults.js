// Fault cases against a running capsa-server: abrupt closes, ping timeout, bad and
// oversized packets, events for rooms not joined, floods, protocol errors, shutdown.
'use strict';
const assert = require('node:assert/strict');
const http = require('node:http');
const net = require('node:net');
const WebSocket = require('ws');
const lib = require('./lib');
const { connect, next, record, sleep, player, roomString } = lib;

let server;
const sockets = [];
async function client(opts, url = server.url) {
  const s = await connect(url, opts);
  sockets.push(s);
  return s;
}

async function quickPair(idA, idB, url = server.url) {
  const a = await client({ transports: ['websocket'] }, url), b = await client({ transports: ['websocket'] }, url);
  const room = roomString(idA, 10, 0, '111222');
  a.emit('quick.rooms', { room, player: player(idA, a), maxPlayers: 2 });
  await next(a, 'quick.rooms.response');
  const both = Promise.all([next(a, 'quick.join.rooms.response'), next(b, 'quick.join.rooms.response')]);
  b.emit('quick.rooms', { room: roomString(idB, 10, 0, '111223'), player: player(idB, b), maxPlayers: 2 });
  await both;
  return { a, b, room };
}

// A bare Engine.IO WebSocket: resolves once the open packet arrived.
function rawSocket(url, path = '/socket.io/?EIO=4&transport=websocket') {
  const ws = new WebSocket(url.replace('http', 'ws') + path);
  ws.frames = [];
  ws.closed = new Promise((resolve) => ws.on('close', (code) => resolve(code)));
  ws.on('message', (data, isBinary) => ws.frames.push(isBinary ? data : data.toString()));
  ws.on('error', () => {});
  return new Promise((resolve, reject) => {
    ws.once('message', () => resolve(ws));
    ws.once('error', reject);
  });
}
const closedWithin = (ws, ms) => Promise.race([ws.closed, sleep(ms).then(() => { throw new Error(`not closed within ${ms} ms`); })]);

async function engineGet(query, init) {
  const res = await fetch(`${server.url}/socket.io/?${query}`, init);
  const text = await res.text();
  return { status: res.status, text, json: () => JSON.parse(text) };
}

const cases = [
  ['abrupt TCP close during a match: the rival is told the seat waits, then that the player left', async () => {
    const short = await lib.startServer(['--seat-window', '400']);
    try {
      const { a, b } = await quickPair('abA', 'abB', short.url);
      const lost = a.id;
      const waiting = next(b, 'reconnecting.games.response', 3000);
      const told = next(b, 'disconnect.games.response', 3000);
      a.io.reconnection(false);   // it does not come back
      a.io.engine.transport.ws._socket.destroy();   // no close frame, no disconnect packet
      assert.deepEqual(await waiting, { socketId: lost, seconds: 1 });
      const t0 = Date.now();
      assert.deepEqual(await told, { socketId: lost });
      assert.ok(Date.now() - t0 >= 200, 'decided before the seat window passed');
    } finally {
      assert.equal(await lib.stopServer(short), 0);
    }
  }],

  ['a client that stops answering pings is dropped and its rival told', async () => {
    const fast = await lib.startServer(['--ping-interval', '300', '--ping-timeout', '300', '--seat-window', '200']);
    try {
      const b = await client({ transports: ['websocket'] }, fast.url);
      const raw = await rawSocket(fast.url);
      raw.send('40');
      await lib.waitFor(() => raw.frames.some((f) => f.startsWith('40')), 'the CONNECT answer');
      const sid = JSON.parse(raw.frames.find((f) => f.startsWith('40')).slice(2)).sid;
      const room = roomString('mute', 10, 0, '424242');
      raw.send('42' + JSON.stringify(['create.rooms', { room, player: { FbId: 'mute', Username: 'm', CountryCode: 'US' }, maxPlayers: 2 }]));
      await lib.waitFor(() => raw.frames.some((f) => f.includes('"create.rooms.response"')), 'the room');
      const told = next(b, 'disconnect.games.response', 3000);
      b.emit('join.rooms', { room, player: player('talker', b), maxPlayers: 2 });
      assert.deepEqual(await told, { socketId: sid });
      await closedWithin(raw, 2000);
      assert.ok(raw.frames.includes('2'), 'server never pinged');
      // A client that answers keeps its connection past several ping periods.
      assert.ok(b.connected);
    } finally {
      assert.equal(await lib.stopServer(fast), 0);
    }
  }],

  ['malformed packets close only the connection that sent them', async () => {
    const { a, b, room } = await quickPair('mfA', 'mfB');
    for (const bad of ['4garbage', '9', '42["unterminated"', '42' + '['.repeat(100) + ']'.repeat(100), '4' + '5-[]', '']) {
      const raw = await rawSocket(server.url);
      raw.send('40');
      await lib.waitFor(() => raw.frames.some((f) => f.startsWith('40')), 'the CONNECT answer');
      raw.send(bad);
      await closedWithin(raw, 2000);
    }
    a.emit('eat.monster.games', { room, monster: 3 });
    assert.deepEqual(await next(b, 'eat.monster.games.response'), { socketId: a.id, monster: 3 });
  }],

  ['oversized messages are refused over both transports', async () => {
    const raw = await rawSocket(server.url);
    raw.send('40');
    raw.send('42' + JSON.stringify(['send.chats', { Message: 'x'.repeat(200000) }]));
    assert.equal(await closedWithin(raw, 2000), 1009);
    // Still sending when refused: the close code must not be lost to a reset.
    for (let i = 0; i < 3; ++i) {
      const big = await rawSocket(server.url);
      big.send('40');
      big.send('4' + 'z'.repeat(8 << 20));
      assert.equal(await closedWithin(big, 4000), 1009, `try ${i}`);
    }
    const open = await engineGet('EIO=4&transport=polling');
    const sid = JSON.parse(open.text.slice(1)).sid;
    const post = await engineGet(`EIO=4&transport=polling&sid=${sid}`, { method: 'POST', body: '4' + 'y'.repeat(200000) });
    assert.equal(post.status, 413);
    assert.equal((await engineGet(`EIO=4&transport=polling&sid=${sid}`)).status, 400);   // session gone
  }],

  ['events for a room not joined are refused and do not reach its players', async () => {
    const { a, b, room } = await quickPair('njA', 'njB');
    const intruder = await client();
    const seenA = record(a), seenB = record(b);
    const before = (await lib.metrics(server.url)).value('capsa_events_refused_total');
    for (const ev of ['eat.monster.games', 'win.games', 'lose.games', 'chat.games', 'leave.games']) {
      intruder.emit(ev, { room, monster: 0, id: 1 });
    }
    await lib.metricReaches(server.url, 'capsa_events_refused_total', before + 5);
    await sleep(100);
    assert.equal(seenA.length + seenB.length, 0);
    assert.equal((await lib.metrics(server.url)).value('capsa_events_refused_total') - before, 5);
    a.emit('win.games', { room });
    assert.deepEqual(await next(b, 'win.games.response'), { socketId: a.id });
  }],

  ['a flood of events is bounded and leaves other matches running', async () => {
    const { a, b, room } = await quickPair('flA', 'flB');
    const flooder = await client();
    const seen = record(flooder);
    for (let i = 0; i < 3000; i++) flooder.emit('list.rooms');
    for (let i = 0; i < 20; i++) flooder.emit('send.chats', { FbId: 'flood', UserName: 'f', Message: 'spam ' + i, EmotionId: -1, Type: 0, CountryCode: 'US' });
    for (let i = 0; i < 40 && seen.length === 0; i++) await sleep(50);
    await sleep(800);
    const answers = seen.filter((e) => e.event === 'list.rooms.response').length;
    assert.ok(answers > 0 && answers < 3000, `answers ${answers}`);
    assert.ok(seen.filter((e) => e.event === 'send.chats.response').length <= 1, 'chat not paced');
    a.emit('eat.monster.games', { room, monster: 1 });
    assert.deepEqual(await next(b, 'eat.monster.games.response'), { socketId: a.id, monster: 1 });
    assert.ok(flooder.connected);
  }],

  ['binary attachments are decoded and refused as game bodies', async () => {
    const c = await client();
    const before = (await lib.metrics(server.url)).value('capsa_events_refused_total');
    c.emit('put.ranks', Buffer.from([1, 2, 3]));
    c.emit('send.chats', { FbId: 'bin', Message: Buffer.from('hi') });
    await lib.metricReaches(server.url, 'capsa_events_refused_total', before + 2);
    await sleep(100);
    assert.equal((await lib.metrics(server.url)).value('capsa_events_refused_total') - before, 2);
    assert.ok(c.connected);
    c.emit('list.rooms');
    await next(c, 'list.rooms.response');
  }],

  ['namespaces other than the main one are refused', async () => {
    await assert.rejects(connect(server.url + '/admin'), /Invalid namespace/);
  }],

  ['a connection without a Socket.IO connect is closed in time', async () => {
    const slow = await lib.startServer(['--connect-timeout', '300']);
    try {
      const raw = await rawSocket(slow.url);
      await closedWithin(raw, 2000);
      const ok = await connect(slow.url);
      await sleep(600);
      assert.ok(ok.connected);
      ok.close();
    } finally {
      await lib.stopServer(slow);
    }
  }],

  ['the standard HTTP error answers', async () => {
    const table = [
      ['EIO=3&transport=polling', undefined, 400, 5],
      ['EIO=4&transport=carrier-pigeon', undefined, 400, 0],
      ['EIO=4&transport=polling&sid=nope', undefined, 400, 1],
      ['EIO=4&transport=polling', { method: 'POST', body: '40' }, 400, 2],
      ['EIO=4&transport=websocket', undefined, 400, 3],
    ];
    for (const [query, init, status, code] of table) {
      const r = await engineGet(query, init);
      assert.equal(r.status, status, query);
      assert.equal(r.json().code, code, query);
    }
    // Upgrade to an unknown session.
    const ws = new WebSocket(server.url.replace('http', 'ws') + '/socket.io/?EIO=4&transport=websocket&sid=nope');
    const status = await new Promise((resolve) => {
      ws.on('unexpected-response', (req, res) => resolve(res.statusCode));
      ws.on('error', () => {});
    });
    assert.equal(status, 400);
  }],

  ['a client that never reads is dropped when its queue is full', async () => {
    const small = await lib.startServer(['--max-outbound', '65536', '--event-rate', '100000', '--event-burst', '100000']);
    try {
      // Ten long lines in the history (one per writer: chat is paced per connection).
      const writers = [];
      for (let i = 0; i < 10; i++) {
        const w = await connect(small.url);
        writers.push(w);
        const echoed = next(w, 'send.chats.response');
        w.emit('send.chats', { FbId: 'w' + i, UserName: 'w', Message: 'z'.repeat(300), EmotionId: -1, Type: 0, CountryCode: 'US' });
        await echoed;
      }
      const writer = writers[0];
      // Hand-made WebSocket client that stops reading after the handshake.
      const port = small.port;
      const sock = net.connect(port, '127.0.0.1');
      sock.on('error', () => {});   // the server resets it when it drops it
      await new Promise((r) => sock.once('connect', r));
      sock.write(`GET /socket.io/?EIO=4&transport=websocket HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
        'Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n');
      await sleep(100);
      sock.pause();
      const frame = (text) => {   // masked client text frame
        const payload = Buffer.from(text);
        const mask = Buffer.from([1, 2, 3, 4]);
        const head = payload.length < 126 ? Buffer.from([0x81, 0x80 | payload.length]) :
          Buffer.from([0x81, 0x80 | 126, payload.length >> 8, payload.length & 255]);
        return Buffer.concat([head, mask, Buffer.from(payload.map((b, i) => b ^ mask[i % 4]))]);
      };
      sock.write(frame('40'));
      const before = (await lib.metrics(small.url)).value('capsa_connections');
      for (let i = 0; i < 4000 && !sock.destroyed; i++) sock.write(frame('42["list.chats"]'));
      let after = before;
      for (let i = 0; i < 100 && after >= before; i++) {
        await sleep(100);
        after = (await lib.metrics(small.url)).value('capsa_connections');
      }
      assert.equal(after, before - 1, 'the non-reading client is still connected');
      assert.ok(writer.connected);
      sock.destroy();
      for (const w of writers) w.close();
    } finally {
      await lib.stopServer(small);
    }
  }],

  ['a polling client whose pending poll closes is gone at once, not at the ping timeout', async () => {
    const open = await engineGet('EIO=4&transport=polling');
    const sid = JSON.parse(open.text.slice(1)).sid;
    const query = `EIO=4&transport=polling&sid=${sid}`;
    assert.equal((await fetch(`${server.url}/socket.io/?${query}`, { method: 'POST', body: '40' })).status, 200);
    assert.match((await engineGet(query)).text, /^40/);   // the CONNECT answer
    const sock = net.connect(server.port, '127.0.0.1');
    await new Promise((resolve) => sock.once('connect', resolve));
    sock.write(`GET /socket.io/?${query} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n`);   // a poll left pending
    await sleep(100);
    sock.destroy();
    await sleep(300);
    const after = await engineGet(query);
    assert.equal(after.status, 400);
    assert.equal(after.json().code, 1, after.text);   // "Session ID unknown": already closed
  }],

  ['a poll sent after the upgrade probe was answered returns a noop at once', async () => {
    // The client may start a new poll between the probe's answer and its pause; that poll
    // must not wait for data, or the upgrade stalls until the ping interval.
    const open = await engineGet('EIO=4&transport=polling');
    const sid = JSON.parse(open.text.slice(1)).sid;
    const query = `EIO=4&transport=polling&sid=${sid}`;
    assert.equal((await fetch(`${server.url}/socket.io/?${query}`, { method: 'POST', body: '40' })).status, 200);
    assert.match((await engineGet(query)).text, /^40/);
    const ws = new WebSocket(`${server.url.replace('http', 'ws')}/socket.io/?EIO=4&transport=websocket&sid=${sid}`);
    const pong = new Promise((resolve, reject) => {
      ws.once('message', (d) => resolve(d.toString()));
      ws.once('error', reject);
    });
    await new Promise((resolve, reject) => { ws.once('open', resolve); ws.once('error', reject); });
    const pending = engineGet(query);   // waiting when the probe comes
    await sleep(50);
    ws.send('2probe');
    assert.equal(await pong, '3probe');
    assert.equal((await pending).text, '6');
    const late = await Promise.race([engineGet(query).then((r) => r.text), sleep(2000).then(() => 'still waiting')]);
    assert.equal(late, '6');
    ws.send('5');
    await sleep(50);
    assert.equal((await engineGet(query)).status, 400);   // polling is over once upgraded
    ws.close();
  }],

  ['each address has its own limits, checked before the server cap', async () => {
    const own = await lib.startServer(['--max-per-address', '3', '--max-pending-per-address', '2']);
    const from = (localAddress) => new Promise((resolve, reject) => {
      const req = http.get(`${own.url}/socket.io/?EIO=4&transport=polling`, { localAddress, agent: false }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      });
      req.on('error', reject);
    });
    try {
      // Two handshakes that never CONNECT fill this address's waiting room.
      assert.deepEqual([await from('127.0.0.1'), await from('127.0.0.1'), await from('127.0.0.1')], [200, 200, 429]);
      assert.equal(await from('127.0.0.2'), 200);   // another address is not held up
      await assert.rejects(connect(own.url, { transports: ['websocket'] }));
      // Connected sessions still count toward the address's total of three.
      const two = [];
      for (let i = 0; i < 2; ++i) two.push(await connect(own.url, { transports: ['websocket'], localAddress: '127.0.0.2' }));
      assert.equal(await from('127.0.0.2'), 429);
      for (const c of two) c.close();
    } finally {
      assert.equal(await lib.stopServer(own), 0);
    }
  }],

  ['a full server refuses both transports, answers /healthz and exits 0 on SIGTERM', async () => {
    const full = await lib.startServer(['--max-connections', '1', '--threads', '2']);
    const endpoint = `${full.url}/socket.io/?EIO=4`;
    try {
      assert.equal((await fetch(`${endpoint}&transport=polling`)).status, 200);   // takes the one seat
      const wsOpen = () => new Promise((resolve) => {
        const ws = new WebSocket(`${endpoint.replace('http', 'ws')}&transport=websocket`);
        ws.on('open', () => { ws.close(); resolve('open'); });
        ws.on('error', (e) => resolve(/(\d{3})/.exec(e.message)?.[1] ?? e.message));
      });
      const pollOpen = () => fetch(`${endpoint}&transport=polling`).then((r) => String(r.status), (e) => e.message);
      // Past the TCP cap a connection is closed at once; every other handshake gets 503.
      const ws = [], polls = [];
      for (let i = 0; i < 8; ++i) ws.push(wsOpen()), polls.push(pollOpen());
      const answers = await Promise.race([Promise.all([...ws, ...polls]), sleep(5000).then(() => null)]);
      assert.ok(answers, 'handshakes unanswered after 5 s');
      const refused = (a) => a === '503' || a === 'socket hang up' || a === 'fetch failed';
      assert.ok(answers.every(refused), answers.join(' '));
      assert.ok(answers.slice(0, 8).includes('503') && answers.slice(8).includes('503'), answers.join(' '));
      const health = await Promise.race([fetch(`${full.url}/healthz`).then((r) => r.status), sleep(2000).then(() => 'silent')]);
      assert.equal(health, 200);
    } finally {
      assert.equal(await lib.stopServer(full), 0);
    }
  }],

  ['SIGTERM during matches tells no player that the other dropped', async () => {
    const own = await lib.startServer();
    const pairs = [];
    for (let i = 0; i < 5; ++i) pairs.push(await quickPair(`stopA${i}`, `stopB${i}`, own.url));
    const players = pairs.flatMap(({ a, b }) => [a, b]);
    const seen = players.map(record);
    const closed = players.map((s) => new Promise((resolve) => s.once('disconnect', resolve)));
    assert.equal(await lib.stopServer(own), 0);
    await Promise.race([Promise.all(closed), sleep(3000)]);
    const results = seen.flat().filter((e) => /\.games\.response$/.test(e.event));
    assert.deepEqual(results, []);
    for (const s of players) assert.ok(!s.connected);
  }],

  ['the first stdout line names the listening address, even with info logging', async () => {
    const own = await lib.startServer(['--log-level', 'info']);
    try {
      await sleep(100);
      assert.equal(own.stdout().split('\n')[0], `capsa-server listening on http://127.0.0.1:${own.port}`);
    } finally {
      assert.equal(await lib.stopServer(own), 0);
    }
  }],

  ['SIGTERM tells clients, exits 0 and keeps what it acknowledged', async () => {
    const own = await lib.startServer();
    const c = await connect(own.url);
    c.emit('send.chats', { FbId: 'keep', UserName: 'k', Message: 'kept across restarts', EmotionId: -1, Type: 0, CountryCode: 'US' });
    await next(c, 'send.chats.response');
    assert.equal(await c.timeout(2000).emitWithAck('put.ranks', { FbId: 'keep', Username: 'k', IsChallenge: true }), true);
    const gone = new Promise((resolve) => c.once('disconnect', resolve));
    assert.equal(await lib.stopServer(own), 0);
    assert.equal(await Promise.race([gone, sleep(2000).then(() => 'not told')]), 'transport close');
    const again = await lib.startServer(['--db', own.db]);
    try {
      const d = await connect(again.url);
      d.emit('list.chats');
      assert.equal((await next(d, 'list.chats.response')).data[0].Message, 'kept across restarts');
      d.emit('list.ranks', { mode: 0 });
      assert.ok((await next(d, 'list.ranks.response.1')).list.some((p) => p.FbId === 'keep'));
      d.close();
    } finally {
      assert.equal(await lib.stopServer(again), 0);
    }
  }],
];

lib.runAgainstServer(cases, { started: (s) => { server = s; }, sockets });
