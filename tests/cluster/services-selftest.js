// The test services start, answer, restart on their address, and are ended by pid,
// also when the process that started them fails.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');
const svc = require('./services');

const serverBin = process.argv[2];

const alive = svc.running;

function uidOf(pid) {
  return Number(/^Uid:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}

async function gone(pid, ms = 15000) {   // generous: CI machines are busy
  for (const end = Date.now() + ms; Date.now() < end;) {
    if (!alive(pid)) return true;
    await new Promise((r) => setTimeout(r, 50));
  }
  return false;
}

function redisPing(url) {
  const { port } = new URL(url);
  return new Promise((resolve, reject) => {
    const s = net.connect({ host: '127.0.0.1', port: Number(port) }, () => s.write('*1\r\n$4\r\nPING\r\n'));
    s.setTimeout(3000, () => { s.destroy(); reject(new Error('no answer')); });
    s.on('data', (d) => { s.destroy(); resolve(d.toString()); });
    s.on('error', reject);
  });
}

function psql(url, sql) {
  return execFileSync('psql', [url, '-X', '-q', '-t', '-A', '-c', sql], { timeout: 10000 }).toString().trim();
}

function get(url) {
  return new Promise((resolve, reject) => {
    http.get(url, (res) => {
      let body = '';
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, body }));
    }).on('error', reject).setTimeout(3000, function () { this.destroy(new Error('timeout')); });
  });
}

async function checkService(service, answers, { table }) {
  assert.ok(alive(service.pid), 'service runs');
  if (process.getuid() === 0) assert.notEqual(uidOf(service.pid), 0, 'service dropped root');
  await answers(service.url);
  const { url, pid } = service;
  await service.restart();
  assert.equal(service.url, url, 'a restart keeps the address');
  assert.notEqual(service.pid, pid);
  assert.ok(await gone(pid), 'the old process ended');
  if (table) await table(service.url);
  const last = service.pid;
  await service.stop();
  assert.ok(await gone(last), 'stop ends the process');
  await service.stop();   // twice is harmless
}

async function main() {
  await checkService(await svc.startRedis(), async (url) => {
    assert.equal(await redisPing(url), '+PONG\r\n');
  }, {});

  const pg = await svc.startPostgres();
  assert.match(pg.url, /^postgresql:\/\/capsa:[^@]+@127\.0\.0\.1:\d+\/capsa$/);
  await checkService(pg, async (url) => {
    psql(url, 'CREATE TABLE kept (v int); INSERT INTO kept VALUES (42)');
  }, { table: async (url) => assert.equal(psql(url, 'SELECT v FROM kept'), '42', 'data survives a restart') });

  // A process that fails after starting services leaves none running.
  const child = spawn(process.execPath, ['-e', `
    const svc = require(${JSON.stringify(path.join(__dirname, 'services.js'))});
    svc.startRedis().then((r) => { console.log(r.pid); throw new Error('planned failure'); });
  `], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  const code = await new Promise((r) => child.on('exit', r));
  assert.equal(code, 1);
  const orphan = Number(out.trim());
  assert.ok(orphan > 0, 'the child reported its Redis');
  assert.ok(await gone(orphan), 'Redis of a failed process is ended');

  if (serverBin) {
    const c = await svc.startCluster({ server: serverBin, nodes: 2, haproxy: true });
    try {
      for (const target of [...c.nodes.map((n) => n.url), c.haproxy.url]) {
        const r = await get(`${target}/socket.io/?EIO=4&transport=polling`);
        assert.equal(r.status, 200, target);
        assert.match(r.body, /^0\{"sid":/, target);
      }
    } finally {
      const pids = [...c.nodes.map((n) => n.proc.pid), c.haproxy.proc.pid];
      await c.stop();
      for (const pid of pids) assert.ok(await gone(pid), `pid ${pid} ended`);
    }
  }
  console.log('services self-test: ok');
}

main().catch((e) => { console.error(e); process.exit(1); });
