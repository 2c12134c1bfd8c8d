// Fault matches: two players of the game's contract on npm socket.io-client, their clears
// sent as the game's client sends them (with an acknowledgement id, kept until answered and
// sent again under the same id after a recovery: the server runs an id once), each player's
// network taken away 1-3 times for 1-10 s at random moments by its link, and the checks:
// decided exactly once, every relayed clear reaches the rival once and in order, recovered
// sockets keep their id.
'use strict';
const { io } = require('socket.io-client');
const lib = require('./lib');

const CLEARS = 120;
const CLEAR_EVERY = 100;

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
  constructor(url, fbId, options) {
    this.fbId = fbId;
    this.seen = [];
    Object.assign(this, { results: 0, disconnects: 0, recovered: 0, sidChanged: 0, newSockets: 0, drops: 0, joined: false,
                          sid: null });
    this.kept = [];   // [id, event, body] until answered
    this.socket = io(url, { forceNew: true, reconnection: true, reconnectionDelay: 100, reconnectionDelayMax: 1000,
                            randomizationFactor: 0.5, timeout: 2000, ...options });
    const s = this.socket;
    this.up = false;
    s.on('connect', () => {
      this.up = true;
      this.connectedAt = Date.now();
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
    // The client also says "disconnect" for a reconnection attempt lost before its CONNECT was
    // answered: only a connection that was up counts as lost.
    s.on('disconnect', (reason) => {
      if (!this.up || reason === 'io client disconnect') return;
      this.up = false;
      this.drops++;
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

// One match between two players; `links[i]` is player i's way to the server:
// { url, options (of its socket.io client), cut(kind), heal(), close() }.
async function playMatch(index, links, seed, tally) {
  const r = prng(seed);
  const int = (lo, hi) => lo + Math.floor(r() * (hi - lo + 1));
  const proxies = links;
  const p = [0, 1].map((i) => new Player(links[i].url, `pf${index}${i ? 'g' : 'h'}`, links[i].options));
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
        // A later cut waits until its player is back and playing: a silent cut takes the
        // heartbeat to notice, and a loaded machine longer.
        const settled = p[i].socket.connected && now - p[i].connectedAt >= 3000;
        if (nextCut[i] < cuts[i].length && cuts[i][nextCut[i]].at <= now && (nextCut[i] === 0 || settled)) {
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
    // A cut just before the end, or a drop the load added: its client comes back all the same.
    await until(() => p.every((x, i) => x.socket.connected && x.recovered + x.newSockets >= Math.max(nextCut[i], x.drops)),
                15000);
    await lib.sleep(300);   // a second result, if any, would arrive now
    for (const x of p)
      if (x.recovered + x.newSockets < x.drops)
        console.log(`match ${index} ${x.fbId}: ${x.drops} connections lost, ${x.recovered} recovered, ` +
                    `${x.socket.connected ? 'connected' : 'not connected'} at the end`);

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
      tally.drops += x.drops;
      tally.sidChanged += x.sidChanged;
    }
    if (!byDrop && p[0].seen.at(-1) === 0 && p[1].seen.at(-1) === 0) tally.finished++;
  } finally {
    for (const x of p) x.socket.close();
    proxies.forEach((x) => x.close && x.close());
  }
}

const newTally = () => ({ matches: 0, cuts: 0, drops: 0, decidedOnce: 0, decidedByDrop: 0, lost: 0, doubled: 0, outOfOrder: 0,
                          recovered: 0, sidChanged: 0, finished: 0 });

function printTable(title, t) {
  console.log(`\n${title}`);
  console.log('| matches | cuts | connections lost | decided once | decided by a drop | events lost | events doubled | out of order | recovered | sid changed |');
  console.log('|---|---|---|---|---|---|---|---|---|---|');
  console.log(`| ${t.matches} | ${t.cuts} | ${t.drops} | ${t.decidedOnce} | ${t.decidedByDrop} | ${t.lost} | ${t.doubled} | ${t.outOfOrder} | ${t.recovered} | ${t.sidChanged} |`);
}

// What is wrong with a run of `count` matches whose cuts all stayed within the seat window.
function problemsOf(t, count) {
  const problems = [];
  if (t.matches !== count) problems.push(`${t.matches} of ${count} matches played`);
  if (t.decidedOnce !== t.matches) problems.push(`${t.matches - t.decidedOnce} matches not decided exactly once`);
  if (t.decidedByDrop !== 0) problems.push(`${t.decidedByDrop} decided by a drop`);
  if (t.finished !== t.matches) problems.push(`${t.matches - t.finished} not played out`);
  if (t.lost || t.doubled || t.outOfOrder) problems.push(`${t.lost} lost, ${t.doubled} doubled, ${t.outOfOrder} out of order`);
  if (t.sidChanged) problems.push(`${t.sidChanged} recoveries with another socket id`);
  // A silent cut shorter than the heartbeat may pass unnoticed; every connection lost comes back.
  if (t.recovered !== t.drops) problems.push(`${t.recovered} recoveries for ${t.drops} connections lost`);
  if (t.cuts > 0 && t.drops === 0) problems.push('no cut took a connection down');
  return problems;
}

module.exports = { playMatch, newTally, printTable, problemsOf, CLEARS };

