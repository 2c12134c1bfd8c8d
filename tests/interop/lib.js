// Helpers for the interop tests: start capsa-server on a free loopback port, connect
// real socket.io clients, wait for events with time limits.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { io } = require('socket.io-client');

const serverBin = process.env.CAPSA_SERVER || process.argv[2];

// Starts the server with --port 0 and reads the bound port from its first line.
function startServer(extraArgs = []) {
  if (!serverBin) throw new Error('pass the capsa-server path as the first argument');
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'capsa-interop-'));
  const db = path.join(dir, 'server.db');
  const args = ['--bind', '127.0.0.1', '--port', '0', '--db', db, '--log-level', 'warn', ...extraArgs];
  const proc = spawn(serverBin, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('server did not start: ' + stderr)), 5000);
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = /listening on (https?):\/\/([\d.]+):(\d+)/.exec(out);
      if (m) {
        clearTimeout(timer);
        const url = `${m[1]}://127.0.0.1:${m[3]}`;
        resolve({ proc, url, port: Number(m[3]), dir, db, stderr: () => stderr, stdout: () => out, args });
      }
    });
    proc.on('exit', (code) => reject(new Error(`server exited early (${code}): ${stderr}`)));
  });
}

// Stops only the process this test started, by its pid; resolves with its exit code.
function stopServer(server, signal = 'SIGTERM') {
  return new Promise((resolve) => {
    if (server.proc.exitCode !== null) return resolve(server.proc.exitCode);
    const timer = setTimeout(() => { process.kill(server.proc.pid, 'SIGKILL'); }, 5000);
    server.proc.once('exit', (code, sig) => { clearTimeout(timer); resolve(code === null ? sig : code); });
    process.kill(server.proc.pid, signal);
  });
}

function connect(url, opts = {}) {
  const socket = io(url, { reconnection: false, forceNew: true, timeout: 3000, ...opts });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('connect timed out')), 4000);
    socket.once('connect', () => { clearTimeout(timer); resolve(socket); });
    socket.once('connect_error', (e) => { clearTimeout(timer); reject(e); });
  });
}

// Like connect, and also resolves with the payload of the CONNECT answer (sid, token...).
async function connectWithAnswer(url, opts = {}) {
  const socket = io(url, { reconnection: false, forceNew: true, timeout: 3000, ...opts });
  const answer = new Promise((resolve) => socket.io.on('packet', (p) => { if (p.type === 0 && p.nsp === '/') resolve(p.data); }));
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('connect timed out')), 4000);
    socket.once('connect', () => { clearTimeout(timer); resolve(); });
    socket.once('connect_error', (e) => { clearTimeout(timer); reject(e); });
  });
  return { socket, answer: await answer };
}

// Resolves with the body of the next `event` on `socket`, or fails after `ms`.
function next(socket, event, ms = 2000) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => { socket.off(event, on); reject(new Error(`no "${event}" within ${ms} ms`)); }, ms);
    function on(body) { clearTimeout(timer); resolve(body); }
    socket.once(event, on);
  });
}

// Records every event a socket receives, to check later that something did NOT arrive.
function record(socket) {
  const seen = [];
  socket.onAny((event, ...args) => seen.push({ event, args }));
  return seen;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function player(fbId, socket, name = fbId) {
  return { FbId: fbId, Username: name, CountryCode: 'US', SocketId: socket.id };
}

function roomString(fbId, monsters, mode, code) {
  return `r_${fbId}_${monsters}_${mode}_2_${code}`;
}

async function metrics(url) {
  const res = await fetch(url + '/metrics');
  const text = await res.text();
  const value = (name) => {
    const m = new RegExp('^' + name.replace(/[{}"=]/g, (c) => '\\' + c) + ' (\\d+)', 'm').exec(text);
    return m ? Number(m[1]) : NaN;
  };
  return { text, value };
}

// Reads a metric until it reaches `target` (or `ms` pass); resolves with its last value.
async function metricReaches(url, name, target, ms = 3000) {
  const until = Date.now() + ms;
  let v = NaN;
  do {
    v = (await metrics(url)).value(name);
    if (v >= target) break;
    await sleep(25);
  } while (Date.now() < until);
  return v;
}

// Polls `done` until it holds; fails with `what` once `ms` pass without it.
async function waitFor(done, what, ms = 3000) {
  const until = Date.now() + ms;
  while (!(await done())) {
    if (Date.now() >= until) throw new Error(`${what} not within ${ms} ms`);
    await sleep(10);
  }
}

// Runs named async cases in order, each bounded in time; resolves with the number that failed.
// CAPSA_CASE=text runs only the cases whose name contains it.
async function run(cases, { perCaseMs = 15000 } = {}) {
  let failed = 0;
  const only = process.env.CAPSA_CASE;
  if (only) cases = cases.filter(([name]) => name.includes(only));
  for (const [name, fn] of cases) {
    const started = Date.now();
    try {
      await Promise.race([fn(), sleep(perCaseMs).then(() => { throw new Error(`timed out after ${perCaseMs} ms`); })]);
      console.log(`ok   ${name} (${Date.now() - started} ms)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${name}: ${e && e.stack ? e.stack : e}`);
    }
  }
  console.log(`${cases.length - failed}/${cases.length} passed`);
  return failed;
}

// The whole script: a server for the cases (given to `started` before they run), the cases,
// then the sockets they left open closed and the server stopped. Exits 1 when a case failed
// or the server did not stop cleanly on SIGTERM.
async function runAgainstServer(cases, { started, sockets }) {
  const server = await startServer();
  started(server);
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch (e) { /* already gone */ } });
  const failed = await run(cases);
  for (const s of sockets) s.close();
  const code = await stopServer(server);
  if (code !== 0) console.log(`FAIL server exit code ${code} after SIGTERM`);
  process.exit(failed || code !== 0 ? 1 : 0);
}

module.exports = { startServer, stopServer, connect, connectWithAnswer, next, record, sleep, player, roomString, metrics, metricReaches, waitFor, run, runAgainstServer };
