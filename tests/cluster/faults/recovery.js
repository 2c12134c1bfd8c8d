// Connection state recovery in a cluster whose hosts are network namespaces: three nodes on
// Redis and PostgreSQL, each in a namespace of its own, and the players in the clients'
// namespace, each from an address of its own. Matches pair players of two different nodes;
// nftables on the clients' host drops one player's packets both ways 1-3 times for 1-10 s
// (silent: each side notices by its heartbeat), and the player comes back to its own node.
// Every match decided once, no relayed clear lost or doubled (tests/interop/fault-matches.js).
// Exits 77 (skipped) with a message where network namespaces cannot be made.
//   recovery.js SERVER [--matches N]
'use strict';
const { spawnSync, execFileSync, execFile } = require('node:child_process');
const path = require('node:path');
const { NetnsLab, NODES } = require('./lab');
const { playMatch, newTally, printTable, problemsOf } = require('../../interop/fault-matches');

const args = process.argv.slice(2);
const serverBin = path.resolve(args[0] || '');
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : dflt; };
const MATCHES = Number(opt('--matches', process.env.CAPSA_FAULT_MATCHES || 60));

// The clients' host drops the packets of every address in one set: a cut or a heal adds or
// removes an element. A table per cut registers and unregisters its hooks each time, and
// under load those commands queued for seconds.
const CUT_TABLE = 'table inet cutp { set players { type ipv4_addr; }; ' +
                  'chain o { type filter hook output priority 0; ip saddr @players drop; }; ' +
                  'chain i { type filter hook input priority 0; ip daddr @players drop; }; }';
// How late the cuts and heals were made, over the run: a cut longer than asked is not the
// fault the run claims to test.
const injector = { commands: 0, slowestMs: 0, latestHealMs: 0 };

// One player's way to its node, cut by nftables on the clients' host. The commands run in
// order, without blocking the event loop every client's heartbeat runs on.
class NftLink {
  constructor(lab, node, player) {
    Object.assign(this, { url: lab.nodes[node].url, address: lab.playerAddr(player), cut_: false, done: Promise.resolve() });
    this.options = { transports: ['websocket'], localAddress: this.address };
  }
  nft(verb, isHeal) {
    const asked = Date.now();
    this.done = this.done.then(() => new Promise((resolve) => {
      execFile('nft', [verb, 'element', 'inet', 'cutp', 'players', `{ ${this.address} }`], (err) => {
        if (err) console.log(`nft ${verb} ${this.address}: ${err.message.trim()}`);
        const ms = Date.now() - asked;
        injector.commands++;
        injector.slowestMs = Math.max(injector.slowestMs, ms);
        if (isHeal) injector.latestHealMs = Math.max(injector.latestHealMs, ms);
        resolve();
      });
    }));
  }
  cut() {
    if (this.cut_) return;
    this.cut_ = true;
    this.nft('add', false);
  }
  heal() {
    if (!this.cut_) return;
    this.cut_ = false;
    this.nft('delete', true);
  }
  close() { this.heal(); return this.done; }
}

async function inside(lab) {
  // A heartbeat a loaded machine keeps up with: silent cuts are noticed within 3 s. The
  // default seat window per drop; holds for up to six cuts a match (three each player).
  await lab.start(serverBin, ['--ping-interval', '1000', '--ping-timeout', '2000',
                              '--seat-holds', '12', '--seat-budget', '150000']);
  execFileSync('nft', [CUT_TABLE]);
  const tally = newTally();
  const links = [];
  const seed = Number(process.env.CAPSA_FAULT_SEED || Math.floor(Math.random() * 2 ** 31));
  console.log(`seed ${seed}`);
  let logs = '';
  try {
    await Promise.all(Array.from({ length: MATCHES }, (_, m) => {
      // Host and guest on two different nodes: the seat held on one, the rival's relays from another.
      const pair = [new NftLink(lab, NODES[m % 3], 2 * m), new NftLink(lab, NODES[(m + 1) % 3], 2 * m + 1)];
      links.push(...pair);
      return playMatch(m, pair, seed + m, tally);
    }));
    await Promise.all(links.map((l) => l.close()));
  } finally {
    logs = NODES.map((n) => `${n}: ${lab.nodes[n].err.split('\n').slice(-8).join('\n    ')}`).join('\n');
    await lab.stop();
  }
  printTable('Cluster in network namespaces (3 nodes, Redis, PostgreSQL), players on two nodes, packets dropped by nftables for 1-10 s', tally);
  console.log(`fault injector: ${injector.commands} nft commands, slowest ${injector.slowestMs} ms; ` +
              `latest heal ${injector.latestHealMs} ms after it was due`);
  const problems = problemsOf(tally, MATCHES);
  if (injector.latestHealMs > 2000) problems.push(`a cut healed ${injector.latestHealMs} ms late: longer than asked`);
  for (const p of problems) console.log(`FAIL ${p}`);
  if (problems.length) console.log(`the nodes' last log lines:\n${logs}`);
  return problems.length ? 1 : 0;
}

async function main() {
  if (!args[0]) throw new Error('usage: recovery.js SERVER [--matches N]');
  const id = opt('--inside', null);
  if (id) return inside(new NetnsLab(id));
  const why = NetnsLab.canMake();
  if (why) {
    console.log(`skipped: network namespaces cannot be made here (${why}); the loopback fault runs cover recovery`);
    return 77;
  }
  const lab = new NetnsLab(`cr${process.pid}`);
  const teardown = () => lab.teardown();
  process.on('SIGINT', () => { teardown(); process.exit(130); });
  process.on('SIGTERM', () => { teardown(); process.exit(143); });
  try {
    lab.setup();
    lab.addPlayers(2 * MATCHES);
    const r = spawnSync('ip', ['netns', 'exec', lab.ns('clients'), process.execPath, __filename, ...args, '--inside', lab.id],
                        { stdio: 'inherit' });
    return r.status === null ? 1 : r.status;
  } finally {
    teardown();
  }
}

main().then((code) => process.exit(code), (e) => { console.error(e); process.exit(1); });
