// Connection state recovery in a cluster whose hosts are network namespaces: three nodes on
// Redis and PostgreSQL, each in a namespace of its own, and the players in the clients'
// namespace, each from an address of its own. Matches pair players of two different nodes;
// nftables on the clients' host drops one player's packets both ways 1-3 times for 1-10 s
// (silent: each side notices by its heartbeat), and the player comes back to its own node.
// Every match decided once, no relayed clear lost or doubled (tests/interop/fault-matches.js).
// Exits 77 (skipped) with a message where network namespaces cannot be made.
//   recovery.js SERVER [--matches N]
'use strict';
const { spawnSync, execFileSync } = require('node:child_process');
const path = require('node:path');
const { NetnsLab, NODES } = require('./lab');
const { playMatch, newTally, printTable, problemsOf } = require('../../interop/fault-matches');

const args = process.argv.slice(2);
const serverBin = path.resolve(args[0] || '');
const opt = (name, dflt) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : dflt; };
const MATCHES = Number(opt('--matches', process.env.CAPSA_FAULT_MATCHES || 30));

// One player's way to its node, cut by nftables on the clients' host.
class NftLink {
  constructor(lab, node, player) {
    Object.assign(this, { url: lab.nodes[node].url, address: lab.playerAddr(player), table: `cutp${player}`, cut_: false });
    this.options = { transports: ['websocket'], localAddress: this.address };
  }
  cut() {
    if (this.cut_) return;
    const a = this.address;
    execFileSync('nft', [`table inet ${this.table} { chain o { type filter hook output priority 0; ip saddr ${a} drop; }; ` +
                         `chain i { type filter hook input priority 0; ip daddr ${a} drop; }; }`]);
    this.cut_ = true;
  }
  heal() {
    if (!this.cut_) return;
    execFileSync('nft', ['delete', 'table', 'inet', this.table]);
    this.cut_ = false;
  }
  close() { this.heal(); }
}

async function inside(lab) {
  // A heartbeat a loaded machine keeps up with; room in every match for the cuts (each noticed
  // within 3 s, and back within a few after it) and for a drop the load may add.
  await lab.start(serverBin, ['--ping-interval', '1000', '--ping-timeout', '2000',
                              '--seat-window', '25000', '--seat-holds', '12', '--seat-budget', '150000']);
  const tally = newTally();
  const seed = Number(process.env.CAPSA_FAULT_SEED || Math.floor(Math.random() * 2 ** 31));
  console.log(`seed ${seed}`);
  let logs = '';
  try {
    await Promise.all(Array.from({ length: MATCHES }, (_, m) => {
      // Host and guest on two different nodes: the seat held on one, the rival's relays from another.
      const links = [new NftLink(lab, NODES[m % 3], 2 * m), new NftLink(lab, NODES[(m + 1) % 3], 2 * m + 1)];
      return playMatch(m, links, seed + m, tally);
    }));
  } finally {
    logs = NODES.map((n) => `${n}: ${lab.nodes[n].err.split('\n').slice(-8).join('\n    ')}`).join('\n');
    await lab.stop();
  }
  printTable('Cluster in network namespaces (3 nodes, Redis, PostgreSQL), players on two nodes, packets dropped by nftables for 1-10 s', tally);
  const problems = problemsOf(tally, MATCHES);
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
