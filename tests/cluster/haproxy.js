// HAProxy (server/haproxy/capsa.cfg.in) in front of three nodes on loopback: polling
// sessions stay on the node that holds them, WebSocket works on any node, the upgrade
// of a polling session reaches its node, and the route lives in the sid alone; then
// three cluster nodes on one Redis, with matches between players of different nodes.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const lib = require('../interop/lib');
const { connect, next, player, record, roomString, run, sleep } = lib;
const svc = require('./services');

const serverBin = process.argv[2];
const nodeOf = (socket) => socket.io.engine.id.split('.')[0];

// Cuts a client's connection under it: no close frame, no Engine.IO close.
function cut(socket) {
  const t = socket.io.engine.transport;
  if (t.name === 'websocket') t.ws._socket.destroy();
  else socket.io.engine.close();   // polling: the transport goes, as on a network error
}

// Held down by the test, then connected again; resolves with whether it got its socket back.
async function comeBack(socket, ms = 4000) {
  const back = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`not back within ${ms} ms`)), ms);
    socket.once('connect', () => { clearTimeout(timer); resolve(); });
  });
  socket.connect();
  await back;
  return socket.recovered;
}

// The node key a returning client sends, as the game's client does: its session's node.
function keepNodeKey(socket) {
  const remember = () => { socket.io.opts.query = { ...(socket.io.opts.query || {}), node: nodeOf(socket) }; };
  remember();
  socket.on('connect', remember);
}

// A raw Engine.IO polling request on a connection of its own, to send one session's
// requests through any proxy: the route must come from the sid, not the connection.
function poll(base, sid, body) {
  const url = `${base}/socket.io/?EIO=4&transport=polling${sid ? `&sid=${encodeURIComponent(sid)}` : ''}`;
  return new Promise((resolve, reject) => {
    const req = http.request(url, { method: body === undefined ? 'GET' : 'POST', agent: false,
                                    headers: body === undefined ? {} : { 'content-type': 'text/plain' } }, (res) => {
      let text = '';
      res.on('data', (d) => { text += d; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.setTimeout(5000, () => req.destroy(new Error(`no answer to ${url}`)));
    req.on('error', reject);
    req.end(body);
  });
}

const sockets = [];

async function main() {
  const c = await svc.startCluster({ server: serverBin, nodes: 3, haproxy: true });
  const front = c.haproxy.url;
  const client = async (opts) => { const s = await connect(front, opts); sockets.push(s); return s; };
  let failed;
  try {
    failed = await run([
      ['polling sessions spread over the nodes and stay on theirs', async () => {
        const clients = [];
        for (let i = 0; i < 6; i++) clients.push(await client({ transports: ['polling'] }));
        assert.deepEqual([...new Set(clients.map(nodeOf))].sort(), ['n1', 'n2', 'n3']);
        // Several polls each: a request sent to another node would end the session.
        for (let round = 0; round < 3; round++) {
          await Promise.all(clients.map(async (s) => {
            s.emit('list.rooms');
            assert.ok(Array.isArray((await next(s, 'list.rooms.response')).rooms));
          }));
        }
        assert.ok(clients.every((s) => s.connected && s.io.engine.transport.name === 'polling'));
      }],

      ['a match over polling through the balancer, players on one node', async () => {
        const byNode = {};
        let pair;
        while (!pair) {
          const s = await client({ transports: ['polling'] });
          (byNode[nodeOf(s)] ||= []).push(s);
          if (byNode[nodeOf(s)].length === 2) pair = byNode[nodeOf(s)];
        }
        const [host, joiner] = pair;
        const room = roomString('polhost', 7, 0, '424242');
        host.emit('create.rooms', { room, player: player('polhost', host), maxPlayers: 2 });
        await next(host, 'create.rooms.response');
        const hostGot = next(host, 'join.rooms.response');
        joiner.emit('join.code.rooms', { code: '424242', player: player('poljoin', joiner), maxPlayers: 2 });
        assert.equal((await next(joiner, 'quick.join.rooms.response')).room, room);
        await hostGot;
        for (let i = 0; i < 5; i++) {
          host.emit('eat.monster.games', { room, monster: i });
          assert.deepEqual(await next(joiner, 'eat.monster.games.response'), { socketId: host.id, monster: i });
        }
        host.emit('leave.games', { room });
        joiner.emit('leave.games', { room });
      }],

      ['WebSocket on any node, and upgrades reach the node of their session', async () => {
        const ws = [];
        for (let i = 0; i < 6; i++) ws.push(await client({ transports: ['websocket'] }));
        assert.deepEqual([...new Set(ws.map(nodeOf))].sort(), ['n1', 'n2', 'n3']);
        const upgraded = [];
        for (let i = 0; i < 6; i++) {
          const s = await client({ transports: ['polling', 'websocket'] });
          if (s.io.engine.transport.name !== 'websocket') {
            await new Promise((resolve, reject) => {
              const t = setTimeout(() => reject(new Error('no upgrade within 3 s')), 3000);
              s.io.engine.once('upgrade', () => { clearTimeout(t); resolve(); });
            });
          }
          upgraded.push(s);
        }
        assert.deepEqual([...new Set(upgraded.map(nodeOf))].sort(), ['n1', 'n2', 'n3']);
        for (const s of [...ws, ...upgraded]) {
          s.emit('list.rooms');
          await next(s, 'list.rooms.response');
        }
      }],

      ['a session begun through one HAProxy goes on through another', async () => {
        // Nothing is learnt at the handshake: a second balancer (or a restarted one) routes alike.
        const other = await svc.startHaproxy(c.nodes.map((n, i) => ({ name: `n${i + 1}`, port: n.port })));
        try {
          for (let i = 0; i < 3; i++) {
            const hs = await poll(front);
            assert.equal(hs.status, 200);
            const { sid } = JSON.parse(hs.text.slice(1));
            assert.equal((await poll(other.url, sid, '40')).text, 'ok');
            assert.match((await poll(other.url, sid)).text, /^40\{"sid":/);
            assert.equal((await poll(front, sid, '42["list.rooms"]')).text, 'ok');
            assert.match((await poll(other.url, sid)).text, /^42\["list\.rooms\.response"/);
          }
        } finally {
          await other.stop();
        }
      }],

      ['a session of a node that is down is refused, a new one lands on a live node', async () => {
        const hs = [];
        for (let i = 0; i < 3; i++) hs.push(JSON.parse((await poll(front)).text.slice(1)).sid);
        const onN3 = hs.find((sid) => sid.startsWith('n3.'));
        assert.ok(onN3, `no session on n3 among ${hs}`);
        await c.nodes[2].kill();
        const r = await poll(front, onN3);
        assert.equal(r.status, 400);
        assert.deepEqual(JSON.parse(r.text), { code: 1, message: 'Session ID unknown' });
        await sleep(2500);   // two failed health checks mark it down
        for (let i = 0; i < 6; i++) {
          const fresh = await poll(front);
          assert.equal(fresh.status, 200);
          assert.match(fresh.text, /^0\{"sid":"n[12]\./);
        }
      }],
    ]);
  } finally {
    for (const s of sockets) s.close();
    sockets.length = 0;
    await c.stop();
  }
  failed += await clusterCases();
  process.exit(failed ? 1 : 0);
}

// The admission flags of the README's by-hand recipe for nodes behind the balancer.
function recipeFlags() {
  const readme = fs.readFileSync(path.join(__dirname, '../../server/README.md'), 'utf8');
  const at = readme.indexOf('Three nodes, Redis, PostgreSQL and HAProxy by hand');
  const loop = readme.slice(readme.indexOf('for i in 1 2 3; do', at), readme.indexOf('done', readme.indexOf('for i in 1 2 3; do', at)));
  const flags = [...loop.matchAll(/(--max-[a-z-]+) (\d+)/g)].flatMap((m) => [m[1], m[2]]);
  assert.ok(flags.length, 'the README recipe names no admission flags');
  return flags;
}

// Cluster mode behind the balancer: each node's sids start with its node id, and the two
// players of a match may land on different nodes. The nodes run with the README recipe's flags.
async function clusterCases() {
  const flags = recipeFlags();
  const c = await svc.startCluster({ server: serverBin, nodes: 3, haproxy: true, redis: true, postgres: true, cluster: true,
                                     nodeArgs: () => flags });
  const front = c.haproxy.url;
  const clientHere = (opts) => connect(front, opts).then((s) => { sockets.push(s); return s; });
  try {
    return await run([
      ['a match across nodes through the balancer, over polling and WebSocket', async () => {
        const cases = [[['polling'], ['polling']], [['websocket'], ['polling']], [['polling', 'websocket'], ['websocket']]];
        let n = 0;
        for (const [hostT, joinT] of cases) {
          n++;
          const host = await clientHere({ transports: hostT });
          let joiner = await clientHere({ transports: joinT });
          while (nodeOf(joiner) === nodeOf(host)) joiner = await clientHere({ transports: joinT });
          const code = String(310000 + n);
          const room = roomString(`xhost${n}`, 7, 0, code);
          host.emit('create.rooms', { room, player: player(`xhost${n}`, host), maxPlayers: 2 });
          await next(host, 'create.rooms.response');
          const hostGot = next(host, 'join.rooms.response');
          joiner.emit('join.code.rooms', { code, player: player(`xjoin${n}`, joiner), maxPlayers: 2 });
          assert.equal((await next(joiner, 'quick.join.rooms.response', 4000)).room, room);
          assert.deepEqual((await hostGot).players.map((p) => p.SocketId), [host.id, joiner.id]);
          for (let i = 0; i < 5; i++) {
            host.emit('eat.monster.games', { room, monster: i });
            assert.deepEqual(await next(joiner, 'eat.monster.games.response'), { socketId: host.id, monster: i });
            joiner.emit('eat.monster.games', { room, monster: 10 + i });
            assert.deepEqual(await next(host, 'eat.monster.games.response'), { socketId: joiner.id, monster: 10 + i });
          }
          joiner.emit('chat.games', { room, id: 4 });   // phrases are paced: one is enough
          assert.deepEqual(await next(host, 'chat.games.response'), { id: 4 });
          host.emit('win.games', { room });
          assert.deepEqual(await next(joiner, 'win.games.response'), { socketId: host.id });
          host.emit('leave.games', { room });
          joiner.emit('leave.games', { room });
        }
      }],

      ['game starts spread their sockets over the nodes (configuration, /geo, then the socket each)', async () => {
        const byNode = {};
        for (let i = 0; i < 6; i++) {
          for (const route of ['/config.json', '/geo']) assert.equal((await fetch(front + route)).status, 200);
          const s = await clientHere({ transports: ['websocket'] });
          byNode[nodeOf(s)] = (byNode[nodeOf(s)] || 0) + 1;
        }
        assert.deepEqual(Object.keys(byNode).sort(), ['n1', 'n2', 'n3'], `sockets per node: ${JSON.stringify(byNode)}`);
        assert.ok(Object.values(byNode).every((n) => n === 2), `sockets per node: ${JSON.stringify(byNode)}`);
      }],

      ['with the recipe\'s flags, many players connecting at once through the balancer all get in', async () => {
        // Every one of them reaches its node from the balancer's address.
        const all = await Promise.allSettled(Array.from({ length: 150 }, () => clientHere({ transports: ['websocket'] })));
        const refused = all.filter((r) => r.status === 'rejected');
        assert.equal(refused.length, 0, `${refused.length} of 150 refused: ${refused[0] && refused[0].reason}`);
        for (const r of all) r.value.close();
      }],

      ['a dropped player sent back to its node recovers its socket, seat and missed events, over WebSocket and polling', async () => {
        let n = 0;
        for (const transports of [['websocket'], ['polling']]) {
          n++;
          const host = await clientHere({ transports, reconnection: false });
          let joiner = await clientHere({ transports: ['websocket'] });
          while (nodeOf(joiner) === nodeOf(host)) joiner = await clientHere({ transports: ['websocket'] });
          const home = nodeOf(host), id = host.id;
          keepNodeKey(host);
          const code = String(330000 + n);
          const room = roomString(`rhost${n}`, 7, 0, code);
          host.emit('create.rooms', { room, player: player(`rhost${n}`, host), maxPlayers: 2 });
          await next(host, 'create.rooms.response');
          const hostGot = next(host, 'join.rooms.response');
          joiner.emit('join.code.rooms', { code, player: player(`rjoin${n}`, joiner), maxPlayers: 2 });
          await next(joiner, 'quick.join.rooms.response', 4000);
          await hostGot;
          joiner.emit('eat.monster.games', { room, monster: 50 });
          await next(host, 'eat.monster.games.response');   // an offset to present
          const seen = [];
          host.on('eat.monster.games.response', (b) => seen.push(b.monster));
          // As many drops as a match holds its seats for: a balancer turning in rotation would
          // send most of them elsewhere.
          for (let drop = 0; drop < 3; drop++) {
            const waiting = next(joiner, 'reconnecting.games.response', 4000);
            cut(host);
            assert.equal((await waiting.catch((e) => { throw new Error(`${transports} drop ${drop}: ${e.message}`); })).socketId, id);
            joiner.emit('eat.monster.games', { room, monster: 40 - drop });   // missed by the host
            await sleep(150);
            const seatBack = next(joiner, 'reconnecting.games.response', 4000);
            assert.equal(await comeBack(host), true, `${transports}: drop ${drop} not recovered (on ${nodeOf(host)}, was ${home})`);
            assert.equal(host.id, id);
            assert.equal(nodeOf(host), home);
            assert.deepEqual(await seatBack.catch((e) => { throw new Error(`${transports} back ${drop}: ${e.message}`); }),
                             { socketId: id, seconds: 0 });
          }
          await lib.waitFor(() => seen.length >= 3, 'the missed relays');
          assert.deepEqual(seen, [40, 39, 38], 'each missed relay once, in order');
          host.emit('eat.monster.games', { room, monster: 6 });
          assert.equal((await next(joiner, 'eat.monster.games.response')).monster, 6, 'the seat is still the host\'s');
          host.emit('win.games', { room });
          assert.deepEqual(await next(joiner, 'win.games.response'), { socketId: id });
          host.emit('leave.games', { room });
          joiner.emit('leave.games', { room });
        }
      }],

      ['without the node key a returning client lands on other nodes and gets no socket back', async () => {
        // What the key is for: the same drops, the key left out.
        const s = await clientHere({ transports: ['websocket'], reconnection: false });
        s.emit('list.chats');
        await next(s, 'list.chats.response');
        const results = [];
        for (let drop = 0; drop < 3; drop++) {
          cut(s);
          await sleep(100);
          results.push(await comeBack(s));
        }
        assert.ok(results.includes(false), `every return recovered without the key: ${results}`);
      }],

      ['quick join through the balancer pairs players of two nodes', async () => {
        const a = await clientHere({ transports: ['polling'] });
        let b = await clientHere({ transports: ['polling'] });
        while (nodeOf(b) === nodeOf(a)) b = await clientHere({ transports: ['polling'] });
        const roomA = roomString('xqa', 12, 1, '320001');
        a.emit('quick.rooms', { room: roomA, player: player('xqa', a), maxPlayers: 2 });
        await next(a, 'quick.rooms.response');
        const gotA = next(a, 'quick.join.rooms.response', 4000);
        b.emit('quick.rooms', { room: roomString('xqb', 12, 1, '320002'), player: player('xqb', b), maxPlayers: 2 });
        const [ja, jb] = await Promise.all([gotA, next(b, 'quick.join.rooms.response', 4000)]);
        assert.equal(ja.room, roomA);
        assert.deepEqual(jb, ja);
        b.emit('eat.monster.games', { room: roomA, monster: 3 });
        assert.deepEqual(await next(a, 'eat.monster.games.response'), { socketId: b.id, monster: 3 });
      }],

      // Last: it takes a node away.
      ['a player whose node shut down is told its socket is unknown and starts afresh on another', async () => {
        const host = await clientHere({ transports: ['websocket'], reconnection: false });
        let joiner = await clientHere({ transports: ['websocket'] });
        while (nodeOf(joiner) === nodeOf(host)) joiner = await clientHere({ transports: ['websocket'] });
        const home = nodeOf(host), id = host.id;
        keepNodeKey(host);
        const room = roomString('ghost', 7, 0, '340001');
        host.emit('create.rooms', { room, player: player('ghost', host), maxPlayers: 2 });
        await next(host, 'create.rooms.response');
        const hostGot = next(host, 'join.rooms.response');
        joiner.emit('join.code.rooms', { code: '340001', player: player('gjoin', joiner), maxPlayers: 2 });
        await next(joiner, 'quick.join.rooms.response', 4000);
        await hostGot;
        joiner.emit('eat.monster.games', { room, monster: 5 });
        await next(host, 'eat.monster.games.response');
        const results = record(joiner);
        cut(host);
        await next(joiner, 'reconnecting.games.response', 4000);
        // Its shutdown still decides its matches: the rival hears the result once.
        await c.nodes[Number(home.slice(1)) - 1].stop();
        await lib.waitFor(() => results.some((e) => e.event === 'disconnect.games.response'), 'the result of the match');
        assert.equal(await comeBack(host), false, 'a socket no node holds');
        assert.notEqual(host.id, id);
        assert.notEqual(nodeOf(host), home);
        await sleep(500);
        assert.equal(results.filter((e) => /^(win|lose|disconnect)\.games\.response$/.test(e.event)).length, 1, 'decided once');
      }],
    ]);
  } finally {
    for (const s of sockets) s.close();
    await c.stop();
  }
}

main().catch((e) => { console.error(e); process.exit(1); });
