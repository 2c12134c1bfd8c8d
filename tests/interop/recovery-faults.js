// Matches of npm socket.io-client players over HTTP long-polling, each player behind a fault
// proxy of its own that cuts its connections (FIN, reset or silently) 1-3 times for 1-10 s
// at random moments (tests/interop/fault-matches.js plays and checks them). Prints the table.
// The game's own client speaks WebSocket only; this is the polling side of the fault test.
// CAPSA_FAULT_MATCHES sets the number of matches (default 100).
'use strict';
const net = require('node:net');
const lib = require('./lib');
const { playMatch, newTally, printTable, problemsOf } = require('./fault-matches');

const MATCHES = Number(process.env.CAPSA_FAULT_MATCHES || 100);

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
  get url() { return `http://127.0.0.1:${this.port}`; }
  close() {
    for (const { client, upstream } of [...this.pairs, ...(this.holes || [])]) { client.destroy(); upstream.destroy(); }
    this.server.close();
  }
}

async function main() {
  // A heartbeat a loaded machine keeps up with over polling (each pong is a request of its
  // own); room in every match for the cuts and for a drop the load may add.
  const server = await lib.startServer(['--ping-interval', '1000', '--ping-timeout', '2000', '--max-per-address', '2000',
    '--max-pending-per-address', '1000', '--event-rate', '1000', '--event-burst', '1000',
    '--seat-window', '20000', '--seat-holds', '12', '--seat-budget', '120000']);
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch { /* gone */ } });
  const tally = newTally();
  const seed = Number(process.env.CAPSA_FAULT_SEED || Math.floor(Math.random() * 2 ** 31));
  console.log(`seed ${seed}`);
  await Promise.all(Array.from({ length: MATCHES }, async (_, i) => {
    const links = [new FaultProxy(server.port), new FaultProxy(server.port)];
    await Promise.all(links.map((l) => l.listen()));
    for (const l of links) l.options = { transports: ['polling'] };
    await playMatch(i, links, seed + i, tally);
  }));
  printTable('npm client over polling, cuts within the seat window', tally);
  const problems = problemsOf(tally, MATCHES);
  await lib.stopServer(server);
  for (const p of problems) console.log(`FAIL ${p}`);
  process.exit(problems.length ? 1 : 0);
}

main().catch((e) => { console.error(e); process.exit(1); });
