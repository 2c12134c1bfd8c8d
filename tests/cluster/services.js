// Starts the services of a cluster test or benchmark on loopback: a throw-away Redis
// and PostgreSQL (tests/support/throwaway-*), N capsa-server nodes and HAProxy in front
// of them. Every process is ended by its own pid when the cluster stops, and also when
// this process exits or fails; every wait is bounded.
'use strict';
const { spawn, execFile, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const supportDir = path.join(__dirname, '..', 'support');
const renderHaproxy = path.join(__dirname, '..', '..', 'server', 'haproxy', 'render-config');

// pid -> how to end it when this process exits before the owner stopped it.
const live = new Map();
function track(pid, signal, starterStop) { live.set(pid, { signal, starterStop }); }
function untrack(pid) { live.delete(pid); }
// Folders made by tempDir(): removed when this process exits (a PostgreSQL cluster is
// tens of megabytes; test runs must not fill the disk).
const folders = [];
function endAll() {
  for (const [pid, { signal }] of live) {
    try { process.kill(pid, signal); } catch { /* already gone */ }
  }
  live.clear();
}
function removeFolders() {
  for (const dir of folders.splice(0)) {
    try { fs.rmSync(dir, { recursive: true, force: true, maxRetries: 3 }); } catch { /* a service still writing */ }
  }
}
process.on('exit', () => { endAll(); removeFolders(); });
for (const sig of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
  process.on(sig, () => { endAll(); process.exit(128 + os.constants.signals[sig]); });
}
process.on('uncaughtException', (e) => { console.error(e); endAll(); process.exit(1); });
process.on('unhandledRejection', (e) => { console.error(e); endAll(); process.exit(1); });

// True while PID runs. A zombie has ended: the services are left to init when their
// starter exits, and init may be slow to reap them.
function running(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch { return false; }
}

// A folder the unprivileged service user can reach when we run as root.
function tempDir(prefix = 'capsa-cluster-') {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  fs.chmodSync(dir, 0o755);
  if (!process.env.CAPSA_KEEP_TEMP) folders.push(dir);   // CAPSA_KEEP_TEMP=1 keeps them to look at
  return dir;
}

function runStarter(script, args, timeoutMs) {
  return new Promise((resolve, reject) => {
    execFile(path.join(supportDir, script), args, { timeout: timeoutMs }, (err, stdout, stderr) => {
      if (err) return reject(new Error(`${script} ${args.join(' ')} failed: ${stderr.trim() || err.message}`));
      resolve(stdout);
    });
  });
}

// A throw-away service in DIR: { url, pid, dir, stop(), kill(), restart() }.
// restart() keeps the address (the starter reuses the recorded port).
async function startService(script, word, stopSignal, dir, extra = []) {
  const service = { dir, url: null, pid: null };
  service.start = async () => {
    const out = await runStarter(script, ['start', dir, ...extra], 40000);
    const m = /^url=(\S+) pid=(\d+)$/m.exec(out);
    if (!m) throw new Error(`${script}: unexpected answer: ${out}`);
    service.url = m[1];
    service.pid = Number(m[2]);
    track(service.pid, stopSignal);
    return service;
  };
  const end = async (cmd) => {
    if (service.pid === null) return;
    await runStarter(script, [cmd, dir], 40000);
    untrack(service.pid);
    service.pid = null;
  };
  service.stop = () => end('stop');
  service.kill = () => end('kill');
  service.restart = async () => { await service.stop(); return service.start(); };
  return service.start();
}

function startRedis(dir = tempDir('capsa-redis-'), extra = []) {
  return startService('throwaway-redis', 'redis-server', 'SIGTERM', dir, extra);
}

function startPostgres(dir = tempDir('capsa-pg-'), extra = []) {
  return startService('throwaway-postgres', 'postgres', 'SIGINT', dir, extra);
}

// One capsa-server on a free loopback port (--port 0, the port read from its first line).
// Returns { proc, url, port, args, stdout(), stderr(), stop(signal), kill(), restart() }.
function startNode(serverBin, args, { timeoutMs = 10000 } = {}) {
  const node = { args, proc: null, url: null, port: null };
  let out = '';
  let err = '';
  node.stdout = () => out;
  node.stderr = () => err;
  node.start = () => new Promise((resolve, reject) => {
    out = '';
    err = '';
    const proc = spawn(serverBin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    node.proc = proc;
    track(proc.pid, 'SIGKILL');
    const timer = setTimeout(() => {
      reject(new Error(`capsa-server did not start within ${timeoutMs} ms: ${err}`));
    }, timeoutMs);
    proc.stderr.on('data', (d) => { err += d; });
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on http:\/\/([\d.]+):(\d+)/.exec(out);
      if (m && node.port === null) {
        clearTimeout(timer);
        node.port = Number(m[2]);
        node.url = `http://127.0.0.1:${node.port}`;
        resolve(node);
      }
    });
    proc.on('exit', (code, sig) => {
      untrack(proc.pid);
      clearTimeout(timer);
      reject(new Error(`capsa-server exited early (${code === null ? sig : code}): ${err}`));
    });
  });
  // Ends the node by its pid; SIGKILL after 5 s. Resolves with the exit code or signal.
  node.stop = (signal = 'SIGTERM') => new Promise((resolve) => {
    const proc = node.proc;
    if (!proc || proc.exitCode !== null || proc.signalCode !== null) {
      return resolve(proc ? (proc.exitCode ?? proc.signalCode) : null);
    }
    const timer = setTimeout(() => { try { process.kill(proc.pid, 'SIGKILL'); } catch { /* gone */ } }, 5000);
    proc.once('exit', (code, sig) => { clearTimeout(timer); resolve(code === null ? sig : code); });
    process.kill(proc.pid, signal);
  });
  node.kill = () => node.stop('SIGKILL');
  // Same arguments again; with --port 0 the port may change, so the node asks for its old one.
  node.restart = async () => {
    await node.stop();
    const i = args.indexOf('--port');
    if (i >= 0 && node.port) args[i + 1] = String(node.port);
    node.port = null;
    return node.start();
  };
  return node.start();
}

function tcpAnswers(port) {
  return new Promise((resolve) => {
    const s = net.connect({ host: '127.0.0.1', port }, () => { s.destroy(); resolve(true); });
    s.on('error', () => resolve(false));
  });
}

async function freePort() {
  return new Promise((resolve, reject) => {
    const srv = net.createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => { const { port } = srv.address(); srv.close(() => resolve(port)); });
  });
}

// The committed HAProxy configuration for these backends ({name, port}); each node runs
// with --sid-prefix NAME.
function haproxyConfig(bindPort, backends) {
  return execFileSync(renderHaproxy, [`127.0.0.1:${bindPort}`, ...backends.map((b) => `${b.name}=127.0.0.1:${b.port}`)]).toString();
}

// HAProxy in front of the backends on a free loopback port: { url, port, proc, config, stop() }.
// A given port is used as it is (a second HAProxy on one port shares it: SO_REUSEPORT).
async function startHaproxy(backends, dir = tempDir('capsa-haproxy-'), { timeoutMs = 10000, port: wanted } = {}) {
  const haproxy = fs.existsSync('/usr/sbin/haproxy') ? '/usr/sbin/haproxy' : 'haproxy';
  for (let attempt = 0; attempt < 5; attempt++) {
    // A port freed just now may be taken again before HAProxy binds it: retry on failure.
    const port = wanted || await freePort();
    const config = path.join(dir, `haproxy-${port}-${attempt}.cfg`);
    fs.writeFileSync(config, haproxyConfig(port, backends));
    const proc = spawn(haproxy, ['-db', '-f', config], { stdio: ['ignore', 'pipe', 'pipe'] });
    track(proc.pid, 'SIGKILL');
    let log = '';
    proc.stdout.on('data', (d) => { log += d; });
    proc.stderr.on('data', (d) => { log += d; });
    let exited = false;
    proc.on('exit', () => { exited = true; untrack(proc.pid); });
    const deadline = Date.now() + timeoutMs;
    while (!exited && Date.now() < deadline) {
      if (await tcpAnswers(port)) {
        const h = { url: `http://127.0.0.1:${port}`, port, proc, config, log: () => log };
        h.stop = () => new Promise((resolve) => {
          if (proc.exitCode !== null || proc.signalCode !== null) return resolve();
          const timer = setTimeout(() => { try { process.kill(proc.pid, 'SIGKILL'); } catch { /* gone */ } }, 5000);
          proc.once('exit', () => { clearTimeout(timer); resolve(); });
          process.kill(proc.pid, 'SIGTERM');   // hard stop of HAProxy; SIGUSR1 would drain
        });
        return h;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    if (!exited) { try { process.kill(proc.pid, 'SIGKILL'); } catch { /* gone */ } throw new Error(`haproxy did not answer: ${log}`); }
    if (!/cannot bind|Address already in use/i.test(log)) throw new Error(`haproxy did not start: ${log}`);
  }
  throw new Error('haproxy: no free port found');
}

// Starts what a cluster test needs:
//   server     capsa-server binary (required)
//   nodes      how many nodes (3)
// Node i (from 1) is named nI: its sids start with "nI." (what HAProxy routes on).
//   redis      start a throw-away Redis; with cluster: true the nodes get --redis URL --node-id nI
//   postgres   start a throw-away PostgreSQL; with cluster: true the nodes share it via --db
//   cluster    pass the cluster flags above (needs a server built with cluster mode)
//   haproxy    put HAProxy in front of the nodes
//   nodeArgs   (i) => extra arguments for node i
//   logLevel   the nodes' --log-level ('warn')
// Resolves with { dir, redis, postgres, nodes, haproxy, stop() }.
async function startCluster(opts) {
  const o = { nodes: 3, redis: false, postgres: false, cluster: false, haproxy: false,
              nodeArgs: () => [], logLevel: 'warn', ...opts };
  if (!o.server) throw new Error('startCluster: pass the capsa-server path as server');
  const dir = tempDir();
  const c = { dir, redis: null, postgres: null, nodes: [], haproxy: null };
  c.stop = async () => {
    if (c.haproxy) await c.haproxy.stop();
    await Promise.all(c.nodes.map((n) => n.stop()));
    if (c.redis) await c.redis.stop();
    if (c.postgres) await c.postgres.stop();
    if (!process.env.CAPSA_KEEP_TEMP) fs.rmSync(dir, { recursive: true, force: true, maxRetries: 3 });
  };
  try {
    const pending = [];
    if (o.redis) pending.push(startRedis(path.join(dir, 'redis')).then((r) => { c.redis = r; }));
    if (o.postgres) pending.push(startPostgres(path.join(dir, 'postgres')).then((p) => { c.postgres = p; }));
    await Promise.all(pending);
    for (let i = 0; i < o.nodes; i++) {
      const name = `n${i + 1}`;
      const db = o.cluster && c.postgres ? c.postgres.url : path.join(dir, `${name}.db`);
      const args = ['--bind', '127.0.0.1', '--port', '0', '--db', db, '--log-level', o.logLevel];
      // In cluster mode the node id is the sid prefix; a single node is told it.
      if (o.cluster && c.redis) args.push('--redis', c.redis.url, '--node-id', name);
      else args.push('--sid-prefix', `${name}.`);
      c.nodes.push(await startNode(o.server, [...args, ...o.nodeArgs(i)]));
    }
    if (o.haproxy) c.haproxy = await startHaproxy(c.nodes.map((n, i) => ({ name: `n${i + 1}`, port: n.port })), path.join(dir));
    return c;
  } catch (e) {
    await c.stop().catch(() => {});
    throw e;
  }
}

module.exports = { running, startCluster, startRedis, startPostgres, startNode, startHaproxy, haproxyConfig, tempDir, freePort };
