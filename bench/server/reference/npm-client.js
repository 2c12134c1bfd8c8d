// Load with the standard npm socket.io-client: players on one transport (long-polling or
// WebSocket), paired by quick join, each relaying EVENTS "eat.monster.games" to its rival,
// back to back (--window 0, the default: every event emitted at once, as a client's queue
// fills) or with at most WINDOW on the way. The players are spread over PROCS child processes;
// pairs never span two processes.
//   node npm-client.js PORT [--transport polling|websocket] [--players 200] [--events 500]
//                           [--window 0] [--procs 4] [--server-pid PID]
// Prints the relayed events/s, the client's own CPU per event (all its processes) and, with
// --server-pid, the server's: a run whose client spends more per event than the server
// measures the client. On polling also the relayed events per poll answer and per POST
// (how well the server batches, and so how many requests the client makes per event).
'use strict';
const { fork } = require('node:child_process');
const fs = require('node:fs');

function option(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : fallback;
}

function stringOption(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : fallback;
}

function cpuSeconds(pid) {
  if (!pid) return -1;
  const line = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
  const f = line.slice(line.lastIndexOf(')') + 2).split(' ');
  return (Number(f[11]) + Number(f[12])) / 100;   // utime + stime, USER_HZ ticks
}

if (process.env.CAPSA_POLLING_CHILD) {
  const { io } = require('socket.io-client');
  const [port, players, events, window, transport] = JSON.parse(process.env.CAPSA_POLLING_CHILD);
  let cpuAtGo = null;
  const sockets = [];
  let connected = 0, paired = 0, received = 0, polls = 0, posts = 0;
  const sent = new Array(players).fill(0), got = new Array(players).fill(0);
  const partner = new Array(players).fill(-1);
  const indexOf = new Map();
  let go = false;

  const pump = (i) => {
    const j = partner[i];
    while (go && j >= 0 && sent[i] < events && (window <= 0 || sent[i] - got[j] < window)) {
      sockets[i].emit('eat.monster.games', { room: sockets[i].room, monster: sent[i]++ });
    }
  };
  for (let i = 0; i < players; ++i) {
    const s = io(`http://127.0.0.1:${port}`, { transports: [transport], forceNew: true, reconnection: false });
    sockets.push(s);
    s.on('connect', () => {
      indexOf.set(s.id, i);
      if (transport === 'polling') {
        s.io.engine.transport.on('pollComplete', () => { if (go) ++polls; });
        s.io.engine.transport.on('drain', () => { if (go) ++posts; });
      }
      if (++connected === players) process.send({ phase: 'connected' });
    });
    s.on('connect_error', (e) => { process.send({ phase: 'error', message: String(e.message || e) }); });
    s.on('quick.join.rooms.response', (body) => {
      s.room = body.room;
      for (const p of body.players) if (p.SocketId !== s.id && indexOf.has(p.SocketId)) partner[i] = indexOf.get(p.SocketId);
      if (partner[i] >= 0 && ++paired === players) process.send({ phase: 'paired' });
    });
    s.on('eat.monster.games.response', () => {
      ++got[i];
      if (++received === players * events) {
        const used = process.cpuUsage(cpuAtGo);
        process.send({ phase: 'done', cpu: (used.user + used.system) / 1e6, polls, posts });
      }
      pump(partner[i]);
    });
  }
  process.on('message', (m) => {
    if (m === 'pair') {
      // One at a time, so that the quick join pairs neighbours of this process.
      let k = 0;
      const next = () => {
        if (k >= players) return;
        const i = k++;
        const fb = `poll${process.pid}x${i}`;   // no "_": it separates the room string's fields
        sockets[i].emit('quick.rooms', {
          room: `r_${fb}_10_0_2_${String(i % 1000000).padStart(6, '0')}`,
          player: { FbId: fb, Username: fb, CountryCode: 'US' }, maxPlayers: 2,
        });
        setTimeout(next, 2);
      };
      next();
    } else if (m === 'go') {
      go = true;
      cpuAtGo = process.cpuUsage();
      for (let i = 0; i < players; ++i) pump(i);
    } else if (m === 'stop') {
      for (const s of sockets) s.close();
      setTimeout(() => process.exit(0), 100);
    }
  });
} else {
  const port = Number(process.argv[2]);
  const players = option('--players', 200), events = option('--events', 500);
  const window = option('--window', 0), procs = option('--procs', 4), serverPid = option('--server-pid', 0);
  const transport = stringOption('--transport', 'polling');
  if (transport !== 'polling' && transport !== 'websocket') { console.log('FAILED --transport polling|websocket'); process.exit(2); }
  let clientCpu = 0, polls = 0, posts = 0;
  const per = Math.max(2, Math.floor(players / procs / 2) * 2);
  const children = [];
  const count = { connected: 0, paired: 0, done: 0 };
  let t0 = 0, cpu0 = 0;
  const timeout = setTimeout(() => { console.log('FAILED timed out', count); finish(1); }, option('--timeout', 120) * 1000);
  function finish(code) {
    clearTimeout(timeout);
    for (const c of children) c.send('stop');
    setTimeout(() => process.exit(code), 300);
  }
  for (let k = 0; k < procs; ++k) {
    const c = fork(__filename, [], { env: { ...process.env, CAPSA_POLLING_CHILD: JSON.stringify([port, per, events, window, transport]) } });
    children.push(c);
    c.on('message', (m) => {
      if (m.phase === 'error') { console.log('FAILED', m.message); finish(1); return; }
      ++count[m.phase];
      if (m.phase === 'done') {
        clientCpu += m.cpu;
        polls += m.polls;
        posts += m.posts;
      }
      // Processes pair one after another, so that no pair spans two of them.
      if (m.phase === 'connected' && count.connected === procs) children[0].send('pair');
      if (m.phase === 'paired' && count.paired < procs) children[count.paired].send('pair');
      if (count[m.phase] < procs) return;
      if (m.phase === 'paired') {
        t0 = process.hrtime.bigint();
        cpu0 = cpuSeconds(serverPid);
        for (const ch of children) ch.send('go');
      }
      if (m.phase === 'done') {
        const s = Number(process.hrtime.bigint() - t0) / 1e9;
        const total = per * procs * events;
        console.log(`traffic            ${transport} only (npm socket.io-client), ${per * procs} players, ` +
                    (window > 0 ? `window ${window}` : 'back to back'));
        console.log(`relayed            ${total} events in ${s.toFixed(3)} s  (${Math.round(total / s)} events/s)`);
        console.log(`client CPU         ${(clientCpu * 1e6 / total).toFixed(2)} us per relayed event  (${clientCpu.toFixed(2)} s, ${procs} processes)`);
        if (transport === 'polling' && polls > 0 && posts > 0)
          console.log(`poll answers       ${(total / polls).toFixed(1)} events per answer, ${(total / posts).toFixed(1)} per POST  (${polls} answers, ${posts} POSTs)`);
        if (serverPid) {
          const cpu = cpuSeconds(serverPid) - cpu0;
          console.log(`server CPU         ${(cpu * 1e6 / total).toFixed(2)} us per relayed event  (${cpu.toFixed(2)} s over the relay)`);
        }
        finish(0);
      }
    });
  }
}
