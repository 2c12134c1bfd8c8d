// The cluster under faults: three nodes, Redis and PostgreSQL as hosts of their own (network
// namespaces, else loopback behind holding proxies), matches across nodes played in waves by
// socket.io clients while a schedule pauses, kills and cuts; then the history checker.
//   run.js SERVER [--lab auto|netns|loopback] [--named [NAME...]] [--random N --seed S --seconds T]
'use strict';
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { NetnsLab, LoopbackLab, NODES, redisCommand, sleep } = require('./lab');
const { PlayerLog, check, failed } = require('./history');
const { io } = require(require.resolve('socket.io-client', { paths: [path.join(__dirname, '../../interop')] }));

const args = process.argv.slice(2);
const serverBin = path.resolve(args[0] || '');
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : dflt; };
const has = (name) => args.includes(name);

const WAVE = 3000;        // a match every wave per slot
const RESULT_AT = 2000;   // into the wave: both players report
const SLOTS = Number(opt('--slots', 8));
const EXPIRY = 3000;      // the nodes' heartbeat expiry

// ---- schedules ----
// steps: [ms from the start, what]; faultEnd: when the last fault was lifted; victim: the node
// the schedule takes out (its matches may end without a result on its side); probe: what
// recovery waits for ('redis': every node makes rooms again, 'pg': every node stores again).
const named = [
  { name: 'Redis paused 5 s', waves: 6, probe: 'redis',
    steps: [[4500, (l) => l.redis.signal('SIGSTOP')], [9500, (l) => l.redis.signal('SIGCONT')]], faultEnd: 9500 },
  { name: 'Redis paused 2 s at the ends of matches', waves: 6, probe: 'redis',
    steps: [[4900, (l) => l.redis.signal('SIGSTOP')], [6900, (l) => l.redis.signal('SIGCONT')],
            [10900, (l) => l.redis.signal('SIGSTOP')], [12900, (l) => l.redis.signal('SIGCONT')]], faultEnd: 12900 },
  { name: 'one node cut from Redis for 10 s', waves: 7, probe: 'redis', victim: 'n1', window: [4000, 14000],
    steps: [[4000, (l) => l.cut('n1', 'redis')], [14000, (l) => l.heal('n1', 'redis')]], faultEnd: 14000 },
  { name: 'one node cut from PostgreSQL only', waves: 6, probe: 'pg',
    steps: [[4000, (l) => l.cut('n1', 'pg')], [12000, (l) => l.heal('n1', 'pg')]], faultEnd: 12000 },
  { name: 'PostgreSQL killed', waves: 6, probe: 'pg',
    steps: [[4000, (l) => l.pg.kill()], [9000, (l) => l.pg.start()]], faultEnd: 9000 },
  { name: 'Redis killed, started again empty', waves: 5, probe: 'redis',
    steps: [[4000, (l) => l.killRedis()], [6500, (l) => l.restartRedis()]], faultEnd: 6500 },
  { name: 'a node paused 5 s', waves: 5, probe: 'redis', victim: 'n2', window: [4000, 9000],
    steps: [[4000, (l) => l.nodes.n2.signal('SIGSTOP')], [9000, (l) => l.nodes.n2.signal('SIGCONT')]], faultEnd: 9000 },
  { name: 'a node killed, started again', waves: 5, probe: 'redis', victim: 'n3', window: [4000, 7000],
    steps: [[4000, (l) => l.nodes.n3.stop('SIGKILL')], [7000, (l) => l.nodes.n3.start()]], faultEnd: 7000 },
];

// A seeded generator (mulberry32): the seed printed replays the schedule.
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

function randomSchedule(seed, seconds) {
  const r = prng(seed);
  const pick = (xs) => xs[Math.floor(r() * xs.length)];
  const waves = Math.max(4, Math.floor((seconds * 1000) / WAVE));
  const span = waves * WAVE;
  const steps = [];
  const what = [];
  let victim = null, window = null, probe = 'redis', faultEnd = 0;
  const faults = 1 + Math.floor(r() * 2);
  for (let i = 0; i < faults; i++) {
    const at = Math.floor(3000 + r() * (span - 12000));
    const len = Math.floor(500 + r() * 9500);
    const node = pick(NODES);
    const kind = pick(['pause redis', 'kill redis', 'cut redis', 'cut redis one way', 'cut pg', 'kill pg', 'pause node',
                       'kill node']);
    const way = pick(['out', 'in']);
    const end = at + len;
    // A node out of Redis's reach (or stopped) beyond the expiry is given up: its matches end.
    const takesOut = ['cut redis', 'cut redis one way', 'pause node', 'kill node'].includes(kind);
    if (takesOut) {
      if (victim && victim !== node) continue;   // one node taken out per schedule keeps the checks exact
      victim = node;
      window = [Math.min(at, window ? window[0] : at), Math.max(end, window ? window[1] : end)];
    }
    if (kind === 'pause redis') steps.push([at, (l) => l.redis.signal('SIGSTOP')], [end, (l) => l.redis.signal('SIGCONT')]);
    if (kind === 'kill redis') steps.push([at, (l) => l.killRedis()], [end, (l) => l.restartRedis()]);
    if (kind === 'cut redis') steps.push([at, (l) => l.cut(node, 'redis')], [end, (l) => l.heal(node, 'redis')]);
    if (kind === 'cut redis one way') steps.push([at, (l) => l.cut(node, 'redis', way)], [end, (l) => l.heal(node, 'redis')]);
    if (kind === 'cut pg') { steps.push([at, (l) => l.cut(node, 'pg')], [end, (l) => l.heal(node, 'pg')]); probe = 'pg'; }
    if (kind === 'kill pg') { steps.push([at, (l) => l.pg.kill()], [end, (l) => l.pg.start()]); probe = 'pg'; }
    if (kind === 'pause node') steps.push([at, (l) => l.nodes[node].signal('SIGSTOP')], [end, (l) => l.nodes[node].signal('SIGCONT')]);
    if (kind === 'kill node') steps.push([at, (l) => l.nodes[node].stop('SIGKILL')], [end, (l) => l.nodes[node].start()]);
    what.push(`${kind}${kind.includes('one way') ? ` (${way})` : ''}${['cut', 'pause node', 'kill node'].some((k) => kind.startsWith(k)) ? ` ${node}` : ''} at ${(at / 1000).toFixed(1)} s for ${(len / 1000).toFixed(1)} s`);
    faultEnd = Math.max(faultEnd, end);
  }
  steps.sort((a, b) => a[0] - b[0]);
  return { name: `seed ${seed}: ${what.join('; ')}`, waves, probe, steps, faultEnd, victim, window };
}

// ---- clients ----
function connect(url, log, t0, ms = 3000) {
  const socket = io(url, { reconnection: false, forceNew: true, timeout: ms, transports: ['websocket'] });
  if (log) log.record(socket, t0);
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { socket.close(); reject(new Error('connect timed out')); }, ms + 500);
    socket.once('connect', () => { clearTimeout(timer); resolve(socket); });
    socket.once('connect_error', (e) => { clearTimeout(timer); socket.close(); reject(e); });
  });
}

function nextOf(socket, events, ms) {
  return new Promise((resolve) => {
    const offs = [];
    const done = (v) => { clearTimeout(timer); offs.forEach((f) => f()); resolve(v); };
    const timer = setTimeout(() => done(null), ms);
    for (const e of events) {
      const on = (body) => done({ event: e, body });
      socket.once(e, on);
      offs.push(() => socket.off(e, on));
    }
  });
}

const rankRecord = (fbId, level) => ({
  Id: 0, FbId: fbId, Username: fbId, CountryCode: 'US', CountryName: 'United States', OneId: '',
  IsChallenge: false, ModeEasy: { Level: level, Time: 5, Score: 100 * level },
  ModeNormal: { Level: 1, Time: 0, Score: 0 }, ModeHard: { Level: 1, Time: 0, Score: 0 },
  ModeChallenge: { Win: 0, Lose: 0, Star: 0, Coin: 0 }, Skins: [0],
});
const player = (fbId, socket) => ({ FbId: fbId, Username: fbId, CountryCode: 'US', SocketId: socket.id });

// One match: host on one node, joiner on the next, paired by code; eats both ways, a rank
// and a lobby line each, then both report at RESULT_AT. Its sockets stay open to the end.
async function playMatch(lab, tag, slot, wave, t0, sockets) {
  const hostNode = NODES[(slot + wave) % 3], joinNode = NODES[(slot + wave + 1) % 3];
  const code = String(100000 + ((slot * 97 + wave) % 900000)).padStart(6, '0');
  const m = { room: null, started: false, wave, hostNode, joinNode,
              host: new PlayerLog(`${tag}h${slot}w${wave}`, hostNode), joiner: new PlayerLog(`${tag}j${slot}w${wave}`, joinNode) };
  const start = t0 + wave * WAVE;
  const joinBy = start + RESULT_AT - 400;
  await sleep(Math.max(0, start - Date.now()));
  let host, joiner;
  while (Date.now() < joinBy && (!host || !joiner)) {
    try {
      host = host || await connect(lab.nodes[hostNode].url, m.host, t0);
      joiner = joiner || await connect(lab.nodes[joinNode].url, m.joiner, t0);
    } catch { await sleep(200); }
  }
  if (!host || !joiner) { for (const s of [host, joiner]) if (s) s.close(); return m; }
  sockets.push(host, joiner);
  m.host.sid = host.id;
  m.joiner.sid = joiner.id;
  m.room = `r_${m.host.fbId}_10_1_2_${code}`;
  let made = false;
  while (Date.now() < joinBy && !m.started) {
    if (!made) {
      host.emit('create.rooms', { room: m.room, player: player(m.host.fbId, host), maxPlayers: 2 });
      const a = await nextOf(host, ['create.rooms.response', 'empty.rooms.response'], 1500);
      made = a && a.event === 'create.rooms.response';
      if (!made) { await sleep(200); continue; }
    }
    const hostGot = nextOf(host, ['join.rooms.response'], 1500);
    joiner.emit('join.code.rooms', { code, player: player(m.joiner.fbId, joiner), maxPlayers: 2 });
    const a = await nextOf(joiner, ['quick.join.rooms.response', 'empty.rooms.response', 'full.rooms.response'], 1500);
    if (a && a.event === 'quick.join.rooms.response' && a.body.room === m.room) {
      await hostGot;
      m.started = true;
      m.joinedAt = Date.now() - t0;
    } else {
      await sleep(200);
    }
  }
  if (!m.started) return m;
  // Writes with acknowledgements: what was answered [true] must be stored.
  for (const [p, s] of [[m.host, host], [m.joiner, joiner]]) {
    const level = 1 + wave;
    const rank = { kind: 'rank', fbId: p.fbId, level, acked: null };
    const chat = { kind: 'chat', text: `${p.fbId} says hi`, acked: null };
    p.writes.push(rank, chat);
    s.timeout(40000).emit('put.ranks', rankRecord(p.fbId, level), (err, ok) => { rank.acked = err ? 'unanswered' : ok; });
    s.timeout(40000).emit('send.chats', { FbId: p.fbId, UserName: p.fbId, Message: chat.text, EmotionId: -1, Type: 0, CountryCode: 'US' },
                          (err, ok) => { chat.acked = err ? 'unanswered' : ok; });
  }
  let k = 0;
  while (Date.now() < start + RESULT_AT) {
    for (const [p, s] of [[m.host, host], [m.joiner, joiner]]) {
      p.eatsSent.push(k);
      s.emit('eat.monster.games', { room: m.room, monster: k });
    }
    k++;
    await sleep(60);
  }
  // Both report at once: a win and a loss, or (every other wave) two wins.
  host.emit('win.games', { room: m.room });
  joiner.emit(wave % 2 ? 'win.games' : 'lose.games', { room: m.room });
  return m;
}

// How long after the last fault was lifted every node did again what the schedule broke.
async function recovery(lab, probe, tag, t0, faultEnd) {
  await sleep(Math.max(0, t0 + faultEnd - Date.now()));
  const until = Date.now() + 30000;
  const times = await Promise.all(NODES.map(async (n, i) => {
    for (let attempt = 0; Date.now() < until; attempt++) {
      let s;
      try {
        s = await connect(lab.nodes[n].url, null, t0, 1000);
        const id = `${tag}p${i}x${attempt}`;
        let ok;
        if (probe === 'pg') {
          ok = await s.timeout(1000).emitWithAck('put.ranks', rankRecord(id, 1)).catch(() => false);
        } else {
          s.emit('create.rooms', { room: `r_${id}_10_1_2_99999${i}`, player: player(id, s), maxPlayers: 2 });
          ok = (await nextOf(s, ['create.rooms.response', 'empty.rooms.response'], 1000) || {}).event === 'create.rooms.response';
        }
        s.close();
        if (ok === true) return Date.now() - t0 - faultEnd;
      } catch { if (s) s.close(); }
      await sleep(100);
    }
    return Infinity;
  }));
  return Math.max(...times);
}

async function runSchedule(lab, sched, index) {
  const tag = `s${index}x${Date.now() % 100000}`;
  // A fresh cluster state: Redis emptied, every node started again.
  await Promise.all(Object.values(lab.nodes).map((n) => n.stop()));
  await redisCommand(...lab.redisHostPort(), 'FLUSHALL');
  await Promise.all(Object.values(lab.nodes).map((n) => n.start()));
  await sleep(500);
  const t0 = Date.now() + 300;
  const sockets = [];
  const stepErrors = [];
  const faults = (async () => {
    for (const [at, step] of sched.steps) {
      await sleep(Math.max(0, t0 + at - Date.now()));
      try { await step(lab); } catch (e) { stepErrors.push(`the step at ${at} ms failed: ${e.message}`); }
    }
  })();
  const games = [];
  for (let w = 0; w < sched.waves; w++)
    for (let s = 0; s < SLOTS; s++) games.push(playMatch(lab, tag, s, w, t0, sockets));
  const recovered = sched.faultEnd ? recovery(lab, sched.probe, tag, t0, sched.faultEnd) : Promise.resolve(0);
  const matches = await Promise.all(games);
  await faults;
  const recoveryMs = await recovered;
  // Held results, late relays and slow answers: given time to land.
  const settleUntil = Math.max(Date.now() + 4000, t0 + sched.faultEnd + 3 * EXPIRY);
  for (;;) {
    const pending = matches.some((m) => [m.host, m.joiner].some((p) => p.writes.some((w) => w.acked === null)));
    if (Date.now() >= settleUntil && (!pending || Date.now() >= settleUntil + 30000)) break;
    await sleep(200);
  }
  for (const s of sockets) s.close();
  const ranks = new Map(lab.pg.query(`SELECT fb_id, easy_level FROM ranks WHERE fb_id LIKE '${tag}%'`).map(([id, l]) => [id, Number(l)]));
  const chats = new Set(lab.pg.query(`SELECT message FROM chats WHERE message LIKE '%${tag}%'`).map(([msg]) => {
    try { return JSON.parse(msg).Message; } catch { return msg; }
  }));
  const stored = (w) => (w.kind === 'rank' ? (ranks.get(w.fbId) || 0) >= w.level : [...chats].some((c) => String(c).includes(w.text)));
  // Every match of the node taken out whose players were still connected then: a node given
  // up drops its players of every match it shares with another node, finished ones too.
  const victimOf = (m) => sched.victim && (m.hostNode === sched.victim || m.joinNode === sched.victim) &&
    m.wave * WAVE <= sched.window[1] + 3 * EXPIRY;
  const r = check(matches, { victimOf, stored });
  r.name = sched.name;
  r.problems.unshift(...stepErrors);
  r.stepErrors = stepErrors.length;
  r.recoveryMs = recoveryMs;
  r.refusedWrites = matches.reduce((n, m) => n + [m.host, m.joiner].reduce((k, p) => k + p.writes.filter((w) => w.acked === false).length, 0), 0);
  return r;
}

function table(rows) {
  const lines = ['| Schedule | Matches | Results per match | Contradictory | Without a result | Doubled | Lost | Recovery |',
                 '|---|---|---|---|---|---|---|---|'];
  for (const r of rows) {
    const per = Object.entries(r.perMatch).sort().map(([k, v]) => `${k}: ${v}`).join(', ');
    const ended = r.victimMatches ? ` (${r.victimMatches} with the node taken out)` : '';
    lines.push(`| ${r.name} | ${r.matches}${ended} | ${per} | ${r.contradictory} | ${r.noResult} | ${r.doubled} | ` +
               `${r.lostRelays + r.lostWrites} | ${Number.isFinite(r.recoveryMs) ? (r.recoveryMs / 1000).toFixed(1) + ' s' : 'never'} |`);
  }
  return lines.join('\n');
}

async function inside(lab) {
  let schedules;
  if (has('--random')) {
    const n = Number(opt('--random', 20));
    const seed0 = Number(opt('--seed', Date.now() % 1000000));
    const seconds = Number(opt('--seconds', 60));
    schedules = Array.from({ length: n }, (_, i) => randomSchedule(seed0 + i, seconds));
    console.log(`random schedules from seed ${seed0} (replay one: --random 1 --seed SEED --seconds ${seconds})`);
  } else {
    const after = args.slice(args.indexOf('--named') + 1);
    const only = after.slice(0, after.findIndex((a) => a.startsWith('--')) >>> 0);
    schedules = has('--named') && only.length ? named.filter((s) => only.some((o) => s.name.includes(o))) : named;
  }
  // Stopped from outside: what the lab started is ended first.
  for (const sig of ['SIGINT', 'SIGTERM']) process.on(sig, () => { lab.stop().finally(() => process.exit(1)); });
  await lab.start(serverBin);
  const rows = [];
  let bad = 0;
  try {
    for (const [i, s] of schedules.entries()) {
      const began = Date.now();
      const r = await runSchedule(lab, s, i);
      rows.push(r);
      const ok = !failed(r) && !r.stepErrors && Number.isFinite(r.recoveryMs);
      if (!ok) bad++;
      console.log(`${ok ? 'ok  ' : 'FAIL'} ${s.name}: ${r.matches} matches, results ${JSON.stringify(r.perMatch)}, ` +
                  `${r.refusedWrites} writes refused, recovered in ${r.recoveryMs} ms (${Date.now() - began} ms)`);
      for (const p of r.problems.slice(0, 10)) console.log(`     ${p}`);
    }
  } finally {
    await lab.stop();
  }
  console.log(`\n${lab.kind} lab\n${table(rows)}`);
  return bad;
}

async function main() {
  if (!args[0]) throw new Error('usage: run.js SERVER [--lab auto|netns|loopback] [--named [NAME...]] [--random N --seed S --seconds T]');
  const id = opt('--inside', null);
  if (id) return inside(new NetnsLab(id));
  let kind = opt('--lab', 'auto');
  if (kind !== 'loopback') {
    const why = NetnsLab.canMake();
    if (why && kind === 'netns') throw new Error(`cannot make network namespaces: ${why}`);
    if (why) { console.log(`network namespaces cannot be made here (${why}): the loopback-proxy variant runs instead`); kind = 'loopback'; }
  }
  if (kind === 'loopback') return inside(new LoopbackLab());
  // The test itself runs as the clients' host, inside the lab.
  const lab = new NetnsLab(`cq${process.pid}`);
  const teardown = () => lab.teardown();
  process.on('SIGINT', () => { teardown(); process.exit(130); });
  process.on('SIGTERM', () => { teardown(); process.exit(143); });
  try {
    lab.setup();
    const rest = args.filter((a, i) => !(a === '--lab' || args[i - 1] === '--lab'));
    const r = spawnSync('ip', ['netns', 'exec', lab.ns('clients'), process.execPath, __filename, ...rest, '--inside', lab.id],
                        { stdio: 'inherit' });
    return r.status === null ? 1 : r.status;
  } finally {
    teardown();
  }
}

main().then((bad) => process.exit(bad ? 1 : 0), (e) => { console.error(e); process.exit(1); });
