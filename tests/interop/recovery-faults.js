// Matches of npm socket.io-client players over HTTP long-polling, each player behind a fault
// proxy of its own that cuts its connections (FIN, reset or silently) 1-3 times for 1-10 s
// at random moments. Every match must be decided exactly once, every relayed clear must reach
// the rival once and in order, and recovered sockets keep their id. Prints the table.
// Clears and the result are sent as the game's client sends them: with an acknowledgement id,
// kept until answered and sent again under the same id after a recovery (the server runs an
// id once). CAPSA_FAULT_MATCHES sets the number of matches (default 100).
'use strict';
const net = require('node:net');
const { io } = require('socket.io-client');
const lib = require('./lib');

const MATCHES = Number(process.env.CAPSA_FAULT_MATCHES || 100);
const CLEARS = 120;
const CLEAR_EVERY = 100;

// A TCP proxy on loopback that takes one player's network away: while down, new connections
// are reset at once; a cut ends the open ones with a FIN, a reset, or silently (bytes no
// longer pass either way and neither side is told).
class FaultProxy {
  constructor(target) { Object.assign(this, { target, down: false, pairs: new Set() }); }
  listen() {
    this.server = net.createServer((client) => {
      if (this.down) return client.resetAndDestroy();
      const upstream = net.connect({ host: '127.0.0.1', port: this.target });
      const pair = { client, upstream };
      this.pairs.add(pair);
      const end = () => { this.pairs.delete(pair); client.destroy(); upstream.destroy(); };
      client.on('error', end); upstream.on('error', end); client.on('close', end); upstream.on('close', end);
      client.pipe(upstream);
      upstream.pipe(client);
    });
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => { this.port = this.server.address().port; resolve(); }));
  }
  cut(kind) {
    this.down = true;
    for (const pair of [...this.pairs]) {
      const { client, upstream } = pair;
      if (kind === 'fin') { client.end(); upstream.end(); }
      if (kind === 'reset') { client.resetAndDestroy(); upstream.resetAndDestroy(); }
      if (kind === 'silent') {
        this.pairs.delete(pair);
        client.unpipe(upstream); upstream.unpipe(client);
        client.pause(); upstream.pause();
        (this.holes ||= []).push(pair);   // open and blackholed until the proxy goes
      }
    }
  }
  heal() { this.down = false; }
  close() {
    for (const { client, upstream } of [...this.pairs, ...(this.holes || [])]) { client.destroy(); upstream.destroy(); }
    this.server.close();
  }
}

function prng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// One player: its socket over polling through its proxy, what it saw and its kept events.
class Player {
  constructor(url, fbId) {
    this.fbId = fbId;
    this.seen = [];
    Object.assign(this, { results: 0, disconnects: 0, recovered: 0, sidChanged: 0, newSockets: 0, joined: false, sid: null });
    this.kept = [];   // [id, event, body] until answered
    this.socket = io(url, { transports: ['polling'], forceNew: true, reconnection: true, reconnectionDelay: 100,
                            reconnectionDelayMax: 1000, randomizationFactor: 0.5, timeout: 2000 });
    const s = this.socket;
    s.on('connect', () => {
      if (this.sid === null) { this.sid = s.id; return; }
      if (s.recovered) {
        this.recovered++;
        if (s.id !== this.sid) this.sidChanged++;
        for (const k of this.kept) this.send(k);   // in order, under their first ids
      } else {
        this.newSockets++;   // its match is over for the server: what was kept has no match now
        this.kept = [];
        this.sid = s.id;
      }
    });
    s.on('eat.monster.games.response', (b) => this.seen.push(b.monster));
    for (const e of ['win.games.response', 'lose.games.response']) s.on(e, () => this.results++);
    s.on('disconnect.games.response', () => { this.results++; this.disconnects++; });
    s.on('join.rooms.response', () => { this.joined = true; });
    s.on('quick.join.rooms.response', () => { this.joined = true; });
  }
  send(k) {
    const [id, event, body] = k;
    const s = this.socket;
    s.acks[id] = () => { this.kept = this.kept.filter((x) => x !== k); };
    if (s.connected) s.packet({ type: 2, data: [event, body], id });
  }
  // Kept until the server answers it; sent now when connected.
  emitKept(event, body) {
    const k = [this.socket.ids++, event, body];
    this.kept.push(k);
    this.send(k);
  }
}

async function playMatch(index, serverPort, seed, tally) {
  const r = prng(seed);
  const int = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const proxies = [new FaultProxy(serverPort), new FaultProxy(serverPort)];
  await Promise.all(proxies.map((p) => p.listen()));
  const p = [0, 1].map((i) => new Player(`http://127.0.0.1:${proxies[i].port}`, `pf${index}${i ? 'g' : 'h'}`));
  const until = async (done, ms) => { const end = Date.now() + ms; while (!done() && Date.now() < end) await lib.sleep(5); return done(); };
  try {
    if (!await until(() => p.every((x) => x.socket.connected), 10000)) return;
    const code = String(100000 + index);
    const room = `r_${p[0].fbId}_10_0_2_${code}`;
    const body = (i) => ({ room, player: { FbId: p[i].fbId, Username: p[i].fbId, CountryCode: 'US' }, maxPlayers: 2 });
    p[0].socket.emit('create.rooms', body(0));
    await lib.sleep(200);
    p[1].socket.emit('join.rooms', body(1));
    if (!await until(() => p[0].joined && p[1].joined, 10000)) return;

    const start = Date.now();
    const play = CLEAR_EVERY * CLEARS;
    const cuts = [[], []];
    for (let i = 0; i < 2; i++) {
      let at = start + int(0, play / 2);
      for (let k = int(1, 3); k > 0; k--) {
        const len = int(1000, 10000);
        cuts[i].push({ at, len, kind: ['fin', 'reset', 'silent'][int(0, 2)] });
        at += len + int(3000, 5000);   // back and playing between cuts
      }
    }
    const nextCut = [0, 0], upAt = [Infinity, Infinity], sent = [0, 0];
    let cutCount = 0, resultSent = false;
    const end = start + play + 60000;
    while (Date.now() < end) {
      const now = Date.now();
      for (let i = 0; i < 2; i++) {
        if (upAt[i] <= now) { proxies[i].heal(); upAt[i] = Infinity; }
        if (nextCut[i] < cuts[i].length && cuts[i][nextCut[i]].at <= now) {
          const c = cuts[i][nextCut[i]++];
          cutCount++;
          proxies[i].cut(c.kind);
          upAt[i] = now + c.len;
        }
        // The game plays on while its connection is down: clears are kept.
        while (sent[i] < CLEARS && start + CLEAR_EVERY * (sent[i] + 1) <= now) {
          sent[i]++;
          p[i].emitKept('eat.monster.games', { room, monster: CLEARS - sent[i] });
        }
      }
      if (!resultSent && sent[0] === CLEARS && sent[1] === CLEARS && p[0].seen.at(-1) === 0) {
        resultSent = true;
        p[0].emitKept('win.games', { room });
      }
      const decided = p[0].results + p[1].results > 0 || (p[0].newSockets > 0 && p[1].newSockets > 0);
      const cardsDone = p[0].seen.at(-1) === 0 && p[1].seen.at(-1) === 0;
      if (decided && (cardsDone || p.some((x) => x.disconnects + x.newSockets > 0))) break;
      await lib.sleep(5);
    }
    proxies.forEach((x) => x.heal());
    // A cut just before the end: its client comes back all the same.
    await until(() => p.every((x, i) => x.recovered + x.newSockets >= nextCut[i]), 15000);
    await lib.sleep(300);   // a second result, if any, would arrive now

    tally.matches++;
    tally.cuts += cutCount;
    const results = p[0].results + p[1].results;
    const bothAway = p[0].newSockets > 0 && p[1].newSockets > 0;
    if (results === 1 || (results === 0 && bothAway)) tally.decidedOnce++;
    else console.log(`match ${index}: ${results} results, cards ${p[0].seen.at(-1)}/${p[1].seen.at(-1)}, cuts ${cutCount}`);
    const byDrop = p.some((x) => x.disconnects + x.newSockets > 0);
    if (byDrop) tally.decidedByDrop++;
    for (const x of p) {
      const got = new Set();
      let doubled = 0, lost = 0;
      for (const v of x.seen) { if (got.has(v)) doubled++; got.add(v); }
      const lowest = Math.min(CLEARS, ...x.seen);
      for (let v = CLEARS - 1; v >= (byDrop ? lowest : 0); v--) if (!got.has(v)) lost++;
      const inOrder = x.seen.every((v, k) => k === 0 || v < x.seen[k - 1]);
      if (!inOrder) tally.outOfOrder++;
      tally.lost += lost;
      tally.doubled += doubled;
      tally.recovered += x.recovered;
      tally.sidChanged += x.sidChanged;
    }
    if (!byDrop && p[0].seen.at(-1) === 0 && p[1].seen.at(-1) === 0) tally.finished++;
  } finally {
    for (const x of p) x.socket.close();
    proxies.forEach((x) => x.close());
  }
}

async function main() {
  const server = await lib.startServer(['--ping-interval', '300', '--ping-timeout', '700', '--max-per-address', '2000',
    '--max-pending-per-address', '1000', '--event-rate', '1000', '--event-burst', '1000',
    '--seat-window', '14000', '--seat-holds', '6', '--seat-budget', '90000']);
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch { /* gone */ } });
  const tally = { matches: 0, cuts: 0, decidedOnce: 0, decidedByDrop: 0, lost: 0, doubled: 0, outOfOrder: 0, recovered: 0,
                  sidChanged: 0, finished: 0 };
  const seed = Number(process.env.CAPSA_FAULT_SEED || Math.floor(Math.random() * 2 ** 31));
  console.log(`seed ${seed}`);
  await Promise.all(Array.from({ length: MATCHES }, (_, i) => playMatch(i, server.port, seed + i, tally)));
  const t = tally;
  console.log('\nnpm client over polling, cuts within the seat window');
  console.log('| matches | cuts | decided once | decided by a drop | events lost | events doubled | out of order | recovered | sid changed |');
  console.log('|---|---|---|---|---|---|---|---|---|');
  console.log(`| ${t.matches} | ${t.cuts} | ${t.decidedOnce} | ${t.decidedByDrop} | ${t.lost} | ${t.doubled} | ${t.outOfOrder} | ${t.recovered} | ${t.sidChanged} |`);
  const problems = [];
  if (t.matches !== MATCHES) problems.push(`${t.matches} of ${MATCHES} matches played`);
  if (t.decidedOnce !== t.matches) problems.push(`${t.matches - t.decidedOnce} matches not decided exactly once`);
  if (t.decidedByDrop !== 0) problems.push(`${t.decidedByDrop} decided by a drop`);
  if (t.finished !== t.matches) problems.push(`${t.matches - t.finished} not played out`);
  if (t.lost || t.doubled || t.outOfOrder) problems.push(`${t.lost} lost, ${t.doubled} doubled, ${t.outOfOrder} out of order`);
  if (t.sidChanged) problems.push(`${t.sidChanged} recoveries with another socket id`);
  if (t.recovered < t.cuts) problems.push(`${t.recovered} recoveries for ${t.cuts} cuts`);
  await lib.stopServer(server);
  for (const p of problems) console.log(`FAIL ${p}`);
  process.exit(problems.length ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
