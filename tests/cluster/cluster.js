// Three capsa-server nodes on one throw-away Redis and one throw-away PostgreSQL, played
// by the real npm socket.io-client: matches across nodes, relays, join by code, lobby chat,
// ranks, a race of quick joins, Redis restarted and a node killed mid-match.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const svc = require('./services');
const { connect, next, record, sleep, player, roomString, metrics, run } = require('../interop/lib');

const serverBin = process.argv[2];
let cluster = null;   // { redis, postgres, nodes }
let seq = 0;
const uid = (what) => `${what}${++seq}`;
const code = () => String(100000 + ((seq * 7919 + Date.now()) % 900000)).slice(0, 6);

async function startNodes() {
  cluster = { redis: null, postgres: null, nodes: [] };
  const [redis, postgres] = await Promise.all([svc.startRedis(svc.tempDir('capsa-redis-')),
    svc.startPostgres(svc.tempDir('capsa-pg-'))]);
  Object.assign(cluster, { redis, postgres });
  for (let i = 1; i <= 3; i++) {
    cluster.nodes.push(await svc.startNode(serverBin, [
      '--bind', '127.0.0.1', '--port', '0', '--db', postgres.url, '--log-level', 'info',
      '--redis', redis.url, '--node-id', `n${i}`,
      // Many test players come from one address, faster than people play.
      '--max-pending-per-address', '1000', '--max-per-address', '1000', '--event-rate', '1000', '--event-burst', '1000']));
  }
}

// Asks until `check` holds for the answer (another node's commit reaches this node's view
// shortly after it); resolves with the last answer.
async function eventually(s, event, body, answer, check, ms = 4000) {
  const until = Date.now() + ms;
  let got;
  do {
    s.emit(event, body);
    got = await next(s, answer);
    if (check(got)) return got;
    await sleep(50);
  } while (Date.now() < until);
  return got;
}

const rankRecord = (fbId, level) => ({
  Id: 0, FbId: fbId, Username: fbId, CountryCode: 'US', CountryName: 'United States', OneId: '',
  IsChallenge: false, ModeEasy: { Level: level, Time: 5, Score: 100 * level },
  ModeNormal: { Level: 1, Time: 0, Score: 0 }, ModeHard: { Level: 1, Time: 0, Score: 0 },
  ModeChallenge: { Win: 0, Lose: 0, Star: 0, Coin: 0 }, Skins: [0],
});

async function on(node, sockets) {
  const s = await connect(cluster.nodes[node].url);
  sockets.push(s);
  return s;
}

function quick(s, fbId, c = code()) {
  const room = roomString(fbId, 20, 1, c);
  s.emit('quick.rooms', { room, player: player(fbId, s), maxPlayers: 2 });
  return room;
}

// A quick match between a player on node `na` and one on node `nb`.
async function match(na, nb, sockets) {
  const a = await on(na, sockets);
  const b = await on(nb, sockets);
  const idA = uid('qa'), idB = uid('qb');
  const room = quick(a, idA);
  await next(a, 'quick.rooms.response');
  const pairedA = next(a, 'quick.join.rooms.response');
  const pairedB = next(b, 'quick.join.rooms.response');
  quick(b, idB);
  const [ra, rb] = await Promise.all([pairedA, pairedB]);
  assert.equal(ra.room, room);
  assert.deepEqual(rb, ra);
  assert.deepEqual(ra.players.map((p) => p.FbId), [idA, idB]);
  assert.deepEqual(ra.players.map((p) => p.SocketId), [a.id, b.id]);
  return { a, b, room, idOfA: a.id, idOfB: b.id };
}

const closeAll = (sockets) => sockets.forEach((s) => s.close());

async function listRooms(node, sockets) {
  const s = await on(node, sockets);
  s.emit('list.rooms', {});
  return (await next(s, 'list.rooms.response')).rooms;
}

const cases = [
  ['a quick match pairs players on two nodes; relays reach only the other player, in order; one result', async () => {
    const sockets = [];
    try {
      const { a, b, room } = await match(0, 1, sockets);
      const other = await match(1, 2, sockets);   // a match that must hear nothing of the first
      const seenOther = [record(other.a), record(other.b)];
      const seenA = record(a);
      const before = await metrics(cluster.nodes[0].url);
      const got = [];
      b.on('eat.monster.games.response', (body) => got.push(body));
      for (let i = 0; i < 50; i++) a.emit('eat.monster.games', { room, monster: i });
      for (let t = 0; t < 100 && got.length < 50; t++) await sleep(20);
      assert.deepEqual(got, Array.from({ length: 50 }, (_, i) => ({ socketId: a.id, monster: i })));
      // Fifty relays sent at once travel in a few batches, not one publish each.
      const m = await metrics(cluster.nodes[0].url);
      const relays = m.value('capsa_cluster_relays_total') - before.value('capsa_cluster_relays_total');
      const batches = m.value('capsa_cluster_batches_total') - before.value('capsa_cluster_batches_total');
      assert.equal(relays, 50);
      assert.ok(batches >= 1 && batches <= 10, `${batches} batches for ${relays} relays`);

      const won = next(b, 'win.games.response');
      a.emit('win.games', { room });
      assert.deepEqual(await won, { socketId: a.id });
      b.emit('lose.games', { room });   // too late: the match has its result
      b.emit('win.games', { room });
      await sleep(300);
      assert.deepEqual(seenA.filter((e) => e.event.endsWith('.games.response')), []);
      assert.deepEqual(seenOther.flat(), []);
    } finally { closeAll(sockets); }
  }],

  ['list.rooms shows every node\'s waiting rooms; a room left leaves every list', async () => {
    const sockets = [];
    try {
      const made = [];
      for (const n of [0, 1, 2]) {
        const s = await on(n, sockets);
        const id = uid('host');
        const room = roomString(id, 10, 0, code());
        s.emit('create.rooms', { room, player: player(id, s), maxPlayers: 2 });
        await next(s, 'create.rooms.response');
        made.push({ s, room });
      }
      for (const n of [0, 1, 2]) {
        const listed = await listRooms(n, sockets);
        for (const { room } of made) assert.ok(listed.includes(room), `${room} missing on node ${n + 1}: ${listed}`);
      }
      made[1].s.emit('leave.rooms', { room: made[1].room });
      await sleep(200);
      made[2].s.close();
      await sleep(300);
      const listed = await listRooms(0, sockets);
      assert.ok(listed.includes(made[0].room));
      assert.ok(!listed.includes(made[1].room) && !listed.includes(made[2].room), String(listed));
    } finally { closeAll(sockets); }
  }],

  ['join by code and by room string across nodes; a taken room is full everywhere', async () => {
    const sockets = [];
    try {
      const host = await on(2, sockets);
      const hostId = uid('codehost');
      const c = code();
      const room = roomString(hostId, 10, 2, c);
      host.emit('create.rooms', { room, player: player(hostId, host), maxPlayers: 2 });
      await next(host, 'create.rooms.response');
      const joiner = await on(0, sockets);
      const joinerId = uid('joiner');
      const hostAnswer = next(host, 'join.rooms.response');
      joiner.emit('join.code.rooms', { code: c, player: player(joinerId, joiner), maxPlayers: 2 });
      const ja = await next(joiner, 'quick.join.rooms.response');
      assert.equal(ja.room, room);
      assert.deepEqual(ja.players.map((p) => p.SocketId), [host.id, joiner.id]);
      assert.deepEqual((await hostAnswer).players, ja.players);
      const late = await on(1, sockets);
      const lateId = uid('late');
      late.emit('join.code.rooms', { code: c, player: player(lateId, late), maxPlayers: 2 });
      await next(late, 'full.rooms.response');
      late.emit('join.rooms', { room, player: player(lateId, late), maxPlayers: 2 });
      await next(late, 'full.rooms.response');
      late.emit('join.rooms', { room: roomString('nobody', 10, 2, '999999'), player: player(lateId, late), maxPlayers: 2 });
      await next(late, 'empty.rooms.response');
      // The match relays both ways.
      const relayed = next(host, 'eat.monster.games.response');
      joiner.emit('eat.monster.games', { room, monster: 7 });
      assert.deepEqual(await relayed, { socketId: joiner.id, monster: 7 });

      const host2 = await on(1, sockets);
      const id2 = uid('strhost');
      const room2 = roomString(id2, 10, 0, code());
      host2.emit('create.rooms', { room: room2, player: player(id2, host2), maxPlayers: 2 });
      await next(host2, 'create.rooms.response');
      const j2 = await on(2, sockets);
      const both = Promise.all([next(host2, 'join.rooms.response'), next(j2, 'join.rooms.response')]);
      j2.emit('join.rooms', { room: room2, player: player(uid('strjoin'), j2), maxPlayers: 2 });
      const [h, j] = await both;
      assert.deepEqual(h, j);
      assert.equal(h.players.length, 2);
    } finally { closeAll(sockets); }
  }],

  ['a lobby line reaches every player on every node once', async () => {
    const sockets = [];
    try {
      const listeners = [await on(0, sockets), await on(1, sockets), await on(2, sockets)];
      const heard = listeners.map((s) => { const got = []; s.on('send.chats.response', (l) => got.push(l)); return got; });
      const sender = listeners[1];
      const line = { FbId: uid('talker'), UserName: 'Talker', Message: 'hello all nodes', EmotionId: -1, Type: 0, CountryCode: 'VN' };
      assert.equal(await sender.timeout(3000).emitWithAck('send.chats', line), true);
      await sleep(400);
      for (const got of heard) {
        assert.equal(got.length, 1, JSON.stringify(heard));
        assert.equal(got[0].Message, 'hello all nodes');
      }
      // Stored once, in the shared database: every node's history has it once.
      for (const s of listeners) {
        const history = await eventually(s, 'list.chats', {}, 'list.chats.response',
          (h) => h.data.some((l) => l.FbId === line.FbId));
        assert.equal(history.data.filter((l) => l.FbId === line.FbId).length, 1, JSON.stringify(history));
      }
    } finally { closeAll(sockets); }
  }],

  ['ranks uploaded on one node are read on the others', async () => {
    const sockets = [];
    try {
      const uploader = await on(0, sockets);
      const rank = rankRecord(uid('climber'), 99);
      assert.equal(await uploader.timeout(3000).emitWithAck('put.ranks', rank), true);
      for (const n of [1, 2]) {
        const reader = await on(n, sockets);
        const top = await eventually(reader, 'top.ranks', { mode: 0 }, 'top.ranks.response',
          (r) => r.list.length > 0 && r.list[0].FbId === rank.FbId);
        assert.equal(top.list[0].FbId, rank.FbId, `node ${n + 1}: ${JSON.stringify(top)}`);
        assert.deepEqual(top.list[0], { ...rank, Verified: false });   // no replay backs it
      }
    } finally { closeAll(sockets); }
  }],

  ['200 quick joins spread over the nodes: everyone paired once, no room twice', async () => {
    const sockets = [];
    try {
      const players = [];
      for (let i = 0; i < 200; i++) players.push({ s: await on(i % 3, sockets), id: uid('race') });
      const answers = players.map(({ s }) => next(s, 'quick.join.rooms.response', 15000));
      players.forEach(({ s, id }) => quick(s, id));
      const got = await Promise.all(answers);
      const rooms = new Map();
      got.forEach((a, i) => {
        assert.equal(a.players.length, 2);
        assert.ok(a.players.some((p) => p.SocketId === players[i].s.id), 'paired into a room without the player');
        if (!rooms.has(a.room)) rooms.set(a.room, []);
        rooms.get(a.room).push(i);
      });
      assert.equal(rooms.size, 100);
      for (const [room, who] of rooms) {
        assert.equal(who.length, 2, `${room} went to ${who.length} players`);
        assert.deepEqual(got[who[0]], got[who[1]]);
      }
      const seen = players.map(({ s }) => record(s));
      await sleep(300);   // and nobody is paired a second time
      assert.deepEqual(seen.flat().filter((e) => e.event === 'quick.join.rooms.response'), []);
    } finally { closeAll(sockets); }
  }, 40000],

  ['Redis restarted: local matches go on, new matches refused meanwhile, cross-node matches resume', async () => {
    const sockets = [];
    try {
      const cross = await match(0, 1, sockets);
      const local = await match(0, 0, sockets);
      const rankSocket = await on(0, sockets);
      const rank = rankRecord(uid('ranked'), 9);
      const waiting = await on(1, sockets);
      const wid = uid('keeper');
      const wroom = roomString(wid, 10, 0, code());
      waiting.emit('create.rooms', { room: wroom, player: player(wid, waiting), maxPlayers: 2 });
      await next(waiting, 'create.rooms.response');
      await cluster.redis.kill();
      await sleep(400);
      // A match with both players here needs no Redis.
      const relayed = next(local.b, 'eat.monster.games.response');
      local.a.emit('eat.monster.games', { room: local.room, monster: 3 });
      assert.deepEqual(await relayed, { socketId: local.a.id, monster: 3 });
      const refused = await on(0, sockets);
      quick(refused, uid('refused'));
      await next(refused, 'empty.rooms.response');
      assert.match(cluster.nodes[0].stderr(), /cluster: Redis unreachable — new matches refused/);
      assert.equal(await rankSocket.timeout(3000).emitWithAck('put.ranks', rank), true);
      const heard = [];
      cross.b.on('eat.monster.games.response', (body) => heard.push(body.monster));
      for (const monster of [8, 9, 10]) cross.a.emit('eat.monster.games', { room: cross.room, monster });   // kept meanwhile

      await cluster.redis.start();
      const until = Date.now() + 8000;
      for (const n of cluster.nodes)
        while ((await metrics(n.url)).value('capsa_cluster_up') !== 1 && Date.now() < until) await sleep(100);
      cross.a.emit('eat.monster.games', { room: cross.room, monster: 11 });
      for (let t = 0; t < 200 && heard.length < 4; t++) await sleep(20);
      assert.deepEqual(heard, [8, 9, 10, 11]);
      await match(1, 2, sockets);   // new matches again
      // The restarted Redis kept nothing: the waiting room was put back by its node.
      assert.ok((await listRooms(0, sockets)).includes(wroom));
      // The rank acknowledged while Redis was away is there, on another node too.
      const reader = await on(1, sockets);
      const list = (await eventually(reader, 'list.ranks', { mode: 0 }, 'list.ranks.response.1',
        (r) => r.list.some((x) => x.FbId === rank.FbId))).list;
      assert.ok(list.some((r) => r.FbId === rank.FbId), JSON.stringify(list));
    } finally { closeAll(sockets); }
  }, 30000],

  ['a room left while Redis did not answer leaves every list once it answers again', async () => {
    const sockets = [];
    try {
      const host = await on(0, sockets);
      const id = uid('ghost');
      const room = roomString(id, 10, 0, code());
      host.emit('create.rooms', { room, player: player(id, host), maxPlayers: 2 });
      await next(host, 'create.rooms.response');
      // Redis holds every client's commands: the nodes' calls time out and they count it lost.
      execFileSync('redis-cli', ['-u', cluster.redis.url, 'CLIENT', 'PAUSE', '2500', 'ALL']);
      const until = Date.now() + 4000;
      while ((await metrics(cluster.nodes[0].url)).value('capsa_cluster_up') !== 0 && Date.now() < until) await sleep(50);
      assert.match(cluster.nodes[0].stderr(), /Redis unreachable/);
      host.emit('leave.rooms', { room });   // Redis cannot be told now
      await sleep(100);
      const back = Date.now() + 8000;
      for (const n of cluster.nodes)
        while ((await metrics(n.url)).value('capsa_cluster_up') !== 1 && Date.now() < back) await sleep(100);
      await sleep(300);
      assert.ok(!(await listRooms(1, sockets)).includes(room), 'the room left during the outage is still listed');
    } finally { closeAll(sockets); }
  }, 20000],

  ['a node killed mid-match: the other player wins once, its rooms leave the lists, other matches go on', async () => {
    const sockets = [];
    try {
      const doomed = await match(2, 0, sockets);   // host on node 3
      const doomed2 = await match(1, 2, sockets);  // guest on node 3
      const survivor = await match(0, 1, sockets);
      const waiting = await on(2, sockets);
      const wid = uid('waiter');
      const wroom = roomString(wid, 10, 0, code());
      waiting.emit('create.rooms', { room: wroom, player: player(wid, waiting), maxPlayers: 2 });
      await next(waiting, 'create.rooms.response');
      assert.ok((await listRooms(0, sockets)).includes(wroom));
      const seen = [record(doomed.b), record(doomed2.a), record(survivor.a), record(survivor.b)];
      const killedAt = Date.now();
      await cluster.nodes[2].kill();
      const [d1, d2] = await Promise.all([next(doomed.b, 'disconnect.games.response', 8000),
        next(doomed2.a, 'disconnect.games.response', 8000)]);
      assert.deepEqual(d1, { socketId: doomed.idOfA });
      assert.deepEqual(d2, { socketId: doomed2.idOfB });
      // The key expires at most 3 s after the last beat; checked every 0.25 s (+ slack for a busy machine).
      assert.ok(Date.now() - killedAt < 4000, `noticed after ${Date.now() - killedAt} ms`);
      assert.ok(!(await listRooms(0, sockets)).includes(wroom));
      const relayed = next(survivor.b, 'eat.monster.games.response');
      survivor.a.emit('eat.monster.games', { room: survivor.room, monster: 5 });
      assert.deepEqual(await relayed, { socketId: survivor.a.id, monster: 5 });
      await sleep(1500);   // two more heartbeats: still told once
      const counts = seen.map((s) => s.filter((e) => e.event === 'disconnect.games.response').length);
      assert.deepEqual(counts, [1, 1, 0, 0]);
    } finally { closeAll(sockets); }
  }, 30000],
];

(async () => {
  let failed = 1;
  try {
    await startNodes();
    failed = await run(cases.map(([name, fn]) => [name, fn]), { perCaseMs: 30000 });
  } catch (e) {
    console.log(`FAIL starting the cluster: ${e.stack || e}`);
  } finally {
    if (failed && cluster) for (const [i, n] of cluster.nodes.entries()) console.log(`--- node n${i + 1} log ---\n${n.stderr().slice(-3000)}`);
    if (cluster) {
      await Promise.all(cluster.nodes.map((n) => n.stop()));
      if (cluster.redis) await cluster.redis.stop();
      if (cluster.postgres) await cluster.postgres.stop();
    }
  }
  process.exit(failed ? 1 : 0);
})();
