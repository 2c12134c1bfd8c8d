// The hosts of the fault test: three nodes, Redis and PostgreSQL. Each in a network
// namespace of its own on a bridge of its own, links cut with nftables; where namespaces
// cannot be made, on loopback with a TCP proxy between each node and each service that
// holds the bytes of a cut link. Processes are paused, killed and started again by pid.
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const support = path.join(__dirname, '../../support');
const NODES = ['n1', 'n2', 'n3'];
// Engine.IO heartbeats long enough that a paused node's players stay connected.
const nodeFlags = ['--log-level', 'warn', '--max-per-address', '10000', '--max-pending-per-address', '10000',
                   '--event-rate', '1000', '--event-burst', '1000'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function run(cmd, args, input) {
  return execFileSync(cmd, args, { input, stdio: ['pipe', 'pipe', 'pipe'], encoding: 'utf8' });
}

function tempDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'capsa-faults-'));
  fs.chmodSync(dir, 0o755);   // the services run as an unprivileged user
  return dir;
}

// Resolves once a TCP connect to host:port answers Redis's PING.
async function redisAnswers(host, port, ms = 10000) {
  const until = Date.now() + ms;
  while (Date.now() < until) {
    const ok = await new Promise((resolve) => {
      const s = net.connect({ host, port });
      const done = (v) => { s.destroy(); resolve(v); };
      s.setTimeout(500, () => done(false));
      s.on('error', () => done(false));
      s.on('connect', () => s.write('PING\r\n'));
      s.on('data', (d) => done(String(d).startsWith('+PONG')));
    });
    if (ok) return;
    await sleep(50);
  }
  throw new Error(`Redis at ${host}:${port} does not answer`);
}

// Sends one inline command to Redis and resolves with its first answer line.
function redisCommand(host, port, command) {
  return new Promise((resolve, reject) => {
    const s = net.connect({ host, port }, () => s.write(command + '\r\n'));
    s.setTimeout(3000, () => { s.destroy(); reject(new Error(`Redis: no answer to ${command}`)); });
    s.on('error', reject);
    s.on('data', (d) => { s.destroy(); resolve(String(d).split('\r\n')[0]); });
  });
}

// A process of the lab: started with `argv`, ready once `ready(out)` holds for its stdout.
class Proc {
  constructor(name, argv, ready) { Object.assign(this, { name, argv, ready, proc: null, out: '', err: '' }); }
  start(ms = 15000) {
    return new Promise((resolve, reject) => {
      this.out = '';
      this.err = '';
      const proc = spawn(this.argv[0], this.argv.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
      this.proc = proc;
      const timer = setTimeout(() => reject(new Error(`${this.name} did not start: ${this.err}`)), ms);
      proc.stderr.on('data', (d) => { this.err += d; if (this.err.length > 1 << 20) this.err = this.err.slice(-(1 << 19)); });
      proc.stdout.on('data', (d) => {
        this.out += d;
        if (this.ready && this.ready(this.out)) { clearTimeout(timer); this.ready_ = true; resolve(this); }
      });
      proc.on('exit', (code, sig) => { clearTimeout(timer); if (!this.ready_) reject(new Error(`${this.name} exited (${code ?? sig}): ${this.err}`)); });
      this.ready_ = false;
      if (!this.ready) { clearTimeout(timer); resolve(this); }
    });
  }
  get pid() { return this.proc && this.proc.exitCode === null && this.proc.signalCode === null ? this.proc.pid : null; }
  signal(sig) { if (this.pid) process.kill(this.pid, sig); }
  stop(sig = 'SIGTERM') {
    return new Promise((resolve) => {
      const p = this.proc;
      if (!p || p.exitCode !== null || p.signalCode !== null) return resolve();
      const timer = setTimeout(() => { try { process.kill(p.pid, 'SIGKILL'); } catch { /* gone */ } }, 5000);
      p.once('exit', () => { clearTimeout(timer); resolve(); });
      try { process.kill(p.pid, 'SIGCONT'); process.kill(p.pid, sig); } catch { /* gone */ }
    });
  }
}

// PostgreSQL through tests/support/throwaway-postgres (it runs it as an unprivileged user).
class Postgres {
  constructor(dir, wrap, listen) { Object.assign(this, { dir, wrap, listen, pid: null, url: null }); }
  start() {
    const extra = this.listen ? ['-c', `listen_addresses=127.0.0.1,${this.listen}`] : [];
    const out = run(this.wrap[0] || path.join(support, 'throwaway-postgres'),
                    [...this.wrap.slice(1), ...(this.wrap.length ? [path.join(support, 'throwaway-postgres')] : []), 'start', this.dir, ...extra]);
    const m = /url=(\S+) pid=(\d+)/.exec(out);
    if (!m) throw new Error(`throwaway-postgres: ${out}`);
    this.pid = Number(m[2]);
    this.url = this.listen ? m[1].replace('@127.0.0.1:', `@${this.listen}:`) : m[1];
  }
  signal(sig) { if (this.pid) process.kill(this.pid, sig); }
  kill() { run(path.join(support, 'throwaway-postgres'), ['kill', this.dir]); this.pid = null; }
  stop() { if (this.pid) run(path.join(support, 'throwaway-postgres'), ['stop', this.dir]); this.pid = null; }
  // Rows of a query, tab-separated, run as the lab's clients reach the database.
  query(sql) {
    const u = new URL(this.url);
    const bin = fs.readdirSync('/usr/lib/postgresql').map((v) => `/usr/lib/postgresql/${v}/bin/psql`).find((p) => fs.existsSync(p));
    return execFileSync(bin, ['-At', '-F', '\t', '-h', u.hostname, '-p', u.port, '-U', 'capsa', '-d', 'capsa', '-c', sql],
                        { env: { ...process.env, PGPASSWORD: decodeURIComponent(u.password) }, encoding: 'utf8' })
      .split('\n').filter(Boolean).map((l) => l.split('\t'));
  }
}

// Namespaces: `<id>-br` holds the bridge; every host has one of its own and one veth on it.
class NetnsLab {
  static canMake() {
    if (process.getuid && process.getuid() !== 0) return 'not root';
    const probe = `cqprobe${process.pid}`;
    try {
      run('ip', ['netns', 'add', probe]);
      run('ip', ['netns', 'exec', probe, 'nft', 'list', 'ruleset']);
      return null;
    } catch (e) {
      return String(e.stderr || e.message).trim().split('\n')[0];
    } finally {
      try { run('ip', ['netns', 'del', probe]); } catch { /* never made */ }
    }
  }

  constructor(id) {
    this.kind = 'netns';
    this.id = id;
    const n = Number(id.replace(/\D/g, '')) || 1;   // the same in the process that made it and the one inside
    this.net = `10.${200 + (n % 50)}.${n % 250}.`;
    this.hosts = { redis: 2, pg: 3, n1: 11, n2: 12, n3: 13, clients: 100 };
  }
  ns(h) { return `${this.id}-${h}`; }
  addr(h) { return this.net + this.hosts[h]; }

  // Made from outside (root namespace); the test then runs inside `clients`.
  setup() {
    const br = this.ns('br');
    run('ip', ['netns', 'add', br]);
    run('ip', ['-n', br, 'link', 'add', 'br0', 'type', 'bridge']);
    run('ip', ['-n', br, 'link', 'set', 'br0', 'up']);
    for (const h of Object.keys(this.hosts)) {
      const ns = this.ns(h);
      const veth = `v${h}`;
      run('ip', ['netns', 'add', ns]);
      run('ip', ['link', 'add', veth, 'netns', br, 'type', 'veth', 'peer', 'name', 'eth0', 'netns', ns]);
      run('ip', ['-n', br, 'link', 'set', veth, 'master', 'br0', 'up']);
      run('ip', ['-n', ns, 'addr', 'add', `${this.addr(h)}/24`, 'dev', 'eth0']);
      run('ip', ['-n', ns, 'link', 'set', 'eth0', 'up']);
      run('ip', ['-n', ns, 'link', 'set', 'lo', 'up']);
    }
  }
  teardown() {
    for (const h of [...Object.keys(this.hosts), 'br']) {
      try { run('ip', ['netns', 'del', this.ns(h)]); } catch { /* not made */ }
    }
  }

  // Player i's own address on the clients' host (from .120), for links cut one player at a time.
  playerAddr(i) { return this.net + (120 + i); }
  addPlayers(count) {
    for (let i = 0; i < count; i++) run('ip', ['-n', this.ns('clients'), 'addr', 'add', `${this.playerAddr(i)}/24`, 'dev', 'eth0']);
  }

  // `extra`: more flags for every node.
  async start(serverBin, extra = []) {
    this.serverBin = serverBin;
    this.dir = tempDir();
    this.redis = new Proc('redis', ['ip', 'netns', 'exec', this.ns('redis'), 'redis-server', '--bind', this.addr('redis'),
                                    '--port', '6379', '--save', '', '--appendonly', 'no', '--protected-mode', 'no',
                                    '--dir', this.dir], null);
    await this.redis.start();
    await redisAnswers(this.addr('redis'), 6379);
    this.pg = new Postgres(path.join(this.dir, 'pg'), ['ip', 'netns', 'exec', this.ns('pg')], this.addr('pg'));
    this.pg.start();
    // The database takes the lab's hosts besides loopback.
    fs.appendFileSync(path.join(this.dir, 'pg', 'data', 'pg_hba.conf'), `host all all ${this.net}0/24 scram-sha-256\n`);
    this.pg.signal('SIGHUP');
    await sleep(300);
    this.nodes = {};
    for (const n of NODES) {
      this.nodes[n] = new Proc(n, ['ip', 'netns', 'exec', this.ns(n), serverBin, '--bind', this.addr(n), '--port', '3000',
                                   '--node-id', n, '--redis', `redis://${this.addr('redis')}:6379`, '--db', this.pg.url,
                                   ...nodeFlags, ...extra], (out) => /listening on/.test(out));
      this.nodes[n].url = `http://${this.addr(n)}:3000`;
    }
    await Promise.all(NODES.map((n) => this.nodes[n].start()));
  }
  redisHostPort() { return [this.addr('redis'), 6379]; }
  async restartRedis() { await this.redis.start(); await redisAnswers(...this.redisHostPort()); }
  killRedis() { return this.redis.stop('SIGKILL'); }

  // Drops the packets of a link: `out` from the node to the service, `in` back, or `both`.
  cut(node, service, way = 'both') {
    const a = this.addr(service);
    const chains = [];
    if (way !== 'in') chains.push(`chain out { type filter hook output priority 0; ip daddr ${a} drop; }`);
    if (way !== 'out') chains.push(`chain in { type filter hook input priority 0; ip saddr ${a} drop; }`);
    run('ip', ['netns', 'exec', this.ns(node), 'nft', '-f', '-'],
        `table inet cut_${service} {\n${chains.map((c) => c.replace(/; /g, ';\n')).join('\n')}\n}\n`);
  }
  heal(node, service) {
    try { run('ip', ['netns', 'exec', this.ns(node), 'nft', 'delete', 'table', 'inet', `cut_${service}`]); } catch { /* healed */ }
  }
  async stop() {
    if (this.nodes) await Promise.all(Object.values(this.nodes).map((n) => n.stop()));
    if (this.redis) await this.redis.stop();
    if (this.pg) this.pg.stop();
    if (this.dir && !process.env.CAPSA_KEEP_TEMP) fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

// A TCP proxy that can hold the bytes of either direction: a cut link, as the node sees it.
class HoldingProxy {
  constructor(targetPort) { Object.assign(this, { targetPort, holdOut: false, holdIn: false, pairs: new Set() }); }
  listen() {
    this.server = net.createServer((down) => {
      const up = net.connect({ host: '127.0.0.1', port: this.targetPort });
      const pair = { down, up, out: false, in: false };
      this.pairs.add(pair);
      const end = () => { this.pairs.delete(pair); down.destroy(); up.destroy(); };
      down.on('error', end); up.on('error', end); down.on('close', end); up.on('close', end);
      this.apply(pair);
    });
    return new Promise((resolve) => this.server.listen(0, '127.0.0.1', () => { this.port = this.server.address().port; resolve(); }));
  }
  // A held direction is unpiped as well as paused: a pipe resumes its source on drain.
  apply(pair) {
    const flow = (from, to, key, hold) => {
      if (hold && pair[key]) { from.unpipe(to); from.pause(); pair[key] = false; }
      if (!hold && !pair[key]) { from.pipe(to); pair[key] = true; }
    };
    flow(pair.down, pair.up, 'out', this.holdOut);
    flow(pair.up, pair.down, 'in', this.holdIn);
  }
  set(out, inward) { this.holdOut = out; this.holdIn = inward; for (const p of this.pairs) this.apply(p); }
  close() { for (const { down, up } of this.pairs) { down.destroy(); up.destroy(); } this.server.close(); }
}

class LoopbackLab {
  constructor() { this.kind = 'loopback'; }
  setup() {}
  teardown() {}
  async start(serverBin) {
    this.dir = tempDir();
    const out = run(path.join(support, 'throwaway-redis'), ['start', path.join(this.dir, 'redis')]);
    const m = /url=redis:\/\/127\.0\.0\.1:(\d+) pid=(\d+)/.exec(out);
    this.redisPort = Number(m[1]);
    const redisPid = Number(m[2]);
    this.redis = { get pid() { return this.pid_; }, pid_: redisPid, signal(sig) { if (this.pid_) process.kill(this.pid_, sig); } };
    this.pg = new Postgres(path.join(this.dir, 'pg'), [], null);
    this.pg.start();
    this.proxies = {};
    this.nodes = {};
    const pgUrl = new URL(this.pg.url);
    for (const n of NODES) {
      const r = new HoldingProxy(this.redisPort);
      const p = new HoldingProxy(Number(pgUrl.port));
      await r.listen();
      await p.listen();
      this.proxies[n] = { redis: r, pg: p };
      const db = new URL(this.pg.url);
      db.port = String(p.port);
      const port = await freePort();
      this.nodes[n] = new Proc(n, [serverBin, '--bind', '127.0.0.1', '--port', String(port), '--node-id', n,
                                   '--redis', `redis://127.0.0.1:${r.port}`, '--db', db.toString(), ...nodeFlags],
                               (o) => /listening on/.test(o));
      this.nodes[n].url = `http://127.0.0.1:${port}`;
    }
    await Promise.all(NODES.map((n) => this.nodes[n].start()));
  }
  redisHostPort() { return ['127.0.0.1', this.redisPort]; }
  async restartRedis() {
    const out = run(path.join(support, 'throwaway-redis'), ['start', path.join(this.dir, 'redis')]);
    this.redis.pid_ = Number(/pid=(\d+)/.exec(out)[1]);
    await redisAnswers(...this.redisHostPort());
  }
  async killRedis() {
    const pid = this.redis.pid_;
    if (!pid) return;
    process.kill(pid, 'SIGKILL');
    this.redis.pid_ = null;
    while (fs.existsSync(`/proc/${pid}`) && !/\) Z/.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'))) await sleep(20);
  }
  cut(node, service, way = 'both') { this.proxies[node][service].set(way !== 'in', way !== 'out'); }
  heal(node, service) { this.proxies[node][service].set(false, false); }
  async stop() {
    if (this.nodes) await Promise.all(Object.values(this.nodes).map((n) => n.stop()));
    for (const p of Object.values(this.proxies || {})) { p.redis.close(); p.pg.close(); }
    try { await this.killRedis(); } catch { /* gone */ }
    if (this.pg) this.pg.stop();
    if (this.dir && !process.env.CAPSA_KEEP_TEMP) fs.rmSync(this.dir, { recursive: true, force: true });
  }
}

function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => { const { port } = s.address(); s.close(() => resolve(port)); });
  });
}

module.exports = { NetnsLab, LoopbackLab, NODES, redisCommand, redisAnswers, sleep };
