// Connection state recovery with the unchanged npm socket.io-client: a real drop (the TCP
// socket destroyed under the client), the client's own reconnect, and the server giving
// back the same socket, its room and seat, and the events sent while it was away.
'use strict';
const assert = require('node:assert/strict');
const lib = require('./lib');
const { connect, next, record, sleep, player, roomString } = lib;

let server;
const sockets = [];
async function client(opts, url = server.url) {
  const s = await connect(url, opts);
  sockets.push(s);
  return s;
}

// Reconnecting clients, as the game's players are: the first retry at once.
const reconnecting = (transports) => ({ transports, reconnection: true, reconnectionDelay: 50, reconnectionDelayMax: 200 });

async function quickPair(idA, idB, optsA, url = server.url) {
  const a = await client(optsA, url), b = await client({ transports: ['websocket'] }, url);
  a.emit('quick.rooms', { room: roomString(idA, 10, 0, '311222'), player: player(idA, a), maxPlayers: 2 });
  await next(a, 'quick.rooms.response');
  const both = Promise.all([next(a, 'quick.join.rooms.response'), next(b, 'quick.join.rooms.response')]);
  b.emit('quick.rooms', { room: roomString(idB, 10, 0, '311223'), player: player(idB, b), maxPlayers: 2 });
  const [joined] = await both;
  return { a, b, room: joined.room || joined.Room || roomString(idA, 10, 0, '311222') };
}

// Cuts the client's connection under it: no close frame, no Engine.IO close.
function cut(socket) {
  const t = socket.io.engine.transport;
  if (t.name === 'websocket') t.ws._socket.destroy();
  else socket.io.engine.close();   // polling: the client's transport goes, as the client does on a network error
}

function reconnected(socket, ms = 3000) {
  const p = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`not reconnected within ${ms} ms`)), ms);
    socket.once('connect', () => { clearTimeout(timer); resolve(); });
  });
  p.catch(() => {});   // awaited by the case; a case that failed first leaves it
  return p;
}

const cases = [];
for (const transports of [['websocket'], ['polling']]) {
  cases.push([`${transports[0]}: a dropped player comes back to its socket, seat and the events it missed`, async () => {
    const { a, b } = await quickPair(`rec${transports[0]}A`, `rec${transports[0]}B`, reconnecting(transports));
    const room = roomString(`rec${transports[0]}A`, 10, 0, '311222');
    const id = a.id;
    // One relay before the drop gives the client an offset to present.
    b.emit('eat.monster.games', { room, monster: 1 });
    await next(a, 'eat.monster.games.response');
    const seen = record(a);
    const waiting = next(b, 'reconnecting.games.response', 3000);
    const back = reconnected(a);
    a.io.reconnection(false);   // held down until the rival's events are sent
    cut(a);
    assert.deepEqual(await waiting, { socketId: id, seconds: 15 });
    for (let m = 2; m <= 4; m++) b.emit('eat.monster.games', { room, monster: m });
    await sleep(150);
    const backAgain = next(b, 'reconnecting.games.response', 3000);
    a.io.reconnection(true);
    a.connect();
    await back;
    assert.equal(a.id, id, 'the same socket id');
    assert.equal(a.recovered, true);
    assert.deepEqual(await backAgain, { socketId: id, seconds: 0 });
    await lib.waitFor(() => seen.filter((e) => e.event === 'eat.monster.games.response').length >= 3, 'the missed relays');
    const got = seen.filter((e) => e.event === 'eat.monster.games.response');
    assert.deepEqual(got.map((e) => e.args[0].monster), [2, 3, 4], 'missed events in order, none twice');
    assert.ok(got.every((e) => typeof e.args[1] === 'string'), 'each event carries its offset');
    // The seat is still its own: its relay reaches the rival, its result decides the match.
    a.emit('eat.monster.games', { room, monster: 5 });
    assert.equal((await next(b, 'eat.monster.games.response')).monster, 5);
    a.emit('win.games', { room });
    await next(b, 'win.games.response');
  }]);
}

cases.push(['the npm client reconnecting by itself after a cut recovers within a second', async () => {
  const { a, b } = await quickPair('selfA', 'selfB', reconnecting(['websocket']));
  const room = roomString('selfA', 10, 0, '311222');
  b.emit('eat.monster.games', { room, monster: 1 });
  await next(a, 'eat.monster.games.response');
  const id = a.id;
  const t0 = Date.now();
  const back = reconnected(a);
  cut(a);
  await back;
  assert.ok(Date.now() - t0 < 1000, `back after ${Date.now() - t0} ms`);
  assert.equal(a.id, id);
  assert.equal(a.recovered, true);
  b.emit('eat.monster.games', { room, monster: 2 });
  assert.equal((await next(a, 'eat.monster.games.response')).monster, 2);
}]);

cases.push(['a waiting host comes back to its room with its code', async () => {
  const host = await client(reconnecting(['websocket']));
  const room = roomString('hostBack', 10, 0, '654321');
  host.emit('create.rooms', { room, player: player('hostBack', host), maxPlayers: 2 });
  await next(host, 'create.rooms.response');
  host.emit('list.chats');   // an event, so the client has an offset
  await next(host, 'list.chats.response');
  const back = reconnected(host);
  cut(host);
  await back;
  assert.equal(host.recovered, true);
  const guest = await client({ transports: ['websocket'] });
  const hostTold = next(host, 'join.rooms.response', 3000);
  guest.emit('join.code.rooms', { code: '654321', player: player('guestBack', guest), maxPlayers: 2 });
  assert.equal((await next(guest, 'quick.join.rooms.response')).room, room);
  assert.ok((await hostTold).players.some((p) => p.FbId === 'guestBack'));
}]);

cases.push(['past the seat window the match is decided once, and the late client starts fresh', async () => {
  const short = await lib.startServer(['--seat-window', '300']);
  try {
    const { a, b } = await quickPair('lateA', 'lateB', reconnecting(['websocket']), short.url);
    const room = roomString('lateA', 10, 0, '311222');
    b.emit('eat.monster.games', { room, monster: 1 });
    await next(a, 'eat.monster.games.response');
    const id = a.id;
    const seen = record(b);
    a.io.reconnection(false);
    cut(a);
    await next(b, 'disconnect.games.response', 3000);
    const back = reconnected(a);
    a.io.reconnection(true);
    a.connect();
    await back;
    assert.notEqual(a.id, id, 'a new socket');
    assert.equal(a.recovered, false);
    await sleep(200);
    assert.equal(seen.filter((e) => e.event === 'disconnect.games.response').length, 1, 'decided once');
    assert.equal((await lib.metrics(short.url)).value('capsa_sockets_held'), 0);
  } finally {
    assert.equal(await lib.stopServer(short), 0);
  }
}]);

cases.push(['a held socket is counted while held and nothing of it stays past its window', async () => {
  const short = await lib.startServer(['--recovery-window', '400']);
  try {
    const c = await client({ transports: ['websocket'] }, short.url);
    c.emit('list.chats');
    await next(c, 'list.chats.response');
    cut(c);
    assert.equal(await lib.metricReaches(short.url, 'capsa_sockets_held', 1), 1);
    await sleep(600);
    const m = await lib.metrics(short.url);
    assert.equal(m.value('capsa_sockets_held'), 0);
    assert.equal(m.value('capsa_connections'), 0);
  } finally {
    assert.equal(await lib.stopServer(short), 0);
  }
}]);

cases.push(['a held socket that misses more than is kept ends at once, and its match is decided', async () => {
  const small = await lib.startServer(['--recovery-max-packets', '3']);
  try {
    const { a, b } = await quickPair('capA', 'capB', reconnecting(['websocket']), small.url);
    const room = roomString('capA', 10, 0, '311222');
    b.emit('eat.monster.games', { room, monster: 1 });
    await next(a, 'eat.monster.games.response');
    const id = a.id;
    a.io.reconnection(false);
    const waiting = next(b, 'reconnecting.games.response', 3000);
    cut(a);
    await waiting;
    const decided = next(b, 'disconnect.games.response', 3000);
    for (let m = 2; m <= 6; m++) b.emit('eat.monster.games', { room, monster: m });
    assert.deepEqual(await decided, { socketId: id });   // long before the 15 s seat window
    assert.equal((await lib.metrics(small.url)).value('capsa_sockets_held'), 0);
    const back = reconnected(a);
    a.io.reconnection(true);
    a.connect();
    await back;
    assert.equal(a.recovered, false);
    assert.match(small.stderr(), /not recoverable/);
  } finally {
    assert.equal(await lib.stopServer(small), 0);
  }
}]);

cases.push(['a held socket counts towards the connection cap', async () => {
  const one = await lib.startServer(['--max-connections', '1']);
  try {
    const a = await client(reconnecting(['websocket']), one.url);
    a.emit('list.chats');
    await next(a, 'list.chats.response');
    a.io.reconnection(false);
    cut(a);
    assert.equal(await lib.metricReaches(one.url, 'capsa_sockets_held', 1), 1);
    // Another client gets in only to take a held socket back: a new one is refused.
    await assert.rejects(connect(one.url, { transports: ['websocket'] }), /server full/);
    // Its own client still comes back to it.
    const back = reconnected(a);
    a.io.reconnection(true);
    a.connect();
    await back;
    assert.equal(a.recovered, true);
  } finally {
    assert.equal(await lib.stopServer(one), 0);
  }
}]);

for (const transports of [['websocket'], ['polling']]) {
  cases.push([`${transports[0]}: events the client answered a ping after are no longer kept, and what came after it is`, async () => {
    const quick = await lib.startServer(['--ping-interval', '300', '--ping-timeout', '2000']);
    try {
      const { a, b } = await quickPair(`pong${transports[0]}A`, `pong${transports[0]}B`, reconnecting(transports), quick.url);
      const room = roomString(`pong${transports[0]}A`, 10, 0, '311222');
      const got = record(a);
      for (let m = 1; m <= 3; m++) b.emit('eat.monster.games', { room, monster: m });
      await lib.waitFor(() => got.filter((e) => e.event === 'eat.monster.games.response').length >= 3, 'three relays');
      const first = got.find((e) => e.event === 'eat.monster.games.response').args[1];
      // A ping queued behind the three, and the client's pong back.
      await new Promise((resolve) => a.io.once('ping', resolve));
      await sleep(100);
      // Offered the first event's offset, the server no longer has the two after it: a new socket.
      const stale = await lib.connectWithAnswer(quick.url, { transports: ['websocket'], auth: { pid: a._pid, offset: first } });
      sockets.push(stale.socket);
      assert.equal(stale.answer.recovered, undefined, 'events the client answered a ping after are not kept');
      assert.ok(a.connected, 'a refused recovery leaves the live socket alone');
      // Events after that ping are kept as before: a cut client gets back exactly those.
      const id = a.id;
      const seen = record(a);
      a.io.reconnection(false);
      const waiting = next(b, 'reconnecting.games.response', 3000);
      cut(a);
      await waiting;
      for (let m = 4; m <= 6; m++) b.emit('eat.monster.games', { room, monster: m });
      await sleep(700);   // two pings of the rival's meanwhile: its pongs must not drop what a's socket keeps
      const back = reconnected(a);
      a.io.reconnection(true);
      a.connect();
      await back;
      assert.equal(a.id, id);
      assert.equal(a.recovered, true);
      await lib.waitFor(() => seen.filter((e) => e.event === 'eat.monster.games.response').length >= 3, 'the missed relays');
      assert.deepEqual(seen.filter((e) => e.event === 'eat.monster.games.response').map((e) => e.args[0].monster), [4, 5, 6]);
    } finally {
      assert.equal(await lib.stopServer(quick), 0);
    }
  }]);
}

cases.push(['an unknown private id or a bad offset gets a new socket', async () => {
  const { socket, answer } = await lib.connectWithAnswer(server.url, { transports: ['websocket'], auth: { pid: 'nobodyHasThisPid000', offset: '3' } });
  sockets.push(socket);
  assert.equal(answer.recovered, undefined);
  assert.notEqual(answer.pid, 'nobodyHasThisPid000');
  const first = await lib.connectWithAnswer(server.url, { transports: ['websocket'] });
  sockets.push(first.socket);
  for (const offset of ['99', 'x1', 7, '-1']) {
    const again = await lib.connectWithAnswer(server.url, { transports: ['websocket'], auth: { pid: first.answer.pid, offset } });
    sockets.push(again.socket);
    assert.notEqual(again.answer.sid, first.answer.sid, `offset ${JSON.stringify(offset)}`);
  }
  assert.ok(first.socket.connected, 'a live socket is not given up for a bad offset');
}]);

lib.runAgainstServer(cases, { started: (s) => { server = s; }, sockets });
