// capsa-load's client side of the shared codec against the real npm socket.io server:
// handshake, CONNECT, events and pings must all work for the run to complete.
'use strict';
const { spawn, spawnSync } = require('node:child_process');
const path = require('node:path');

const load = process.argv[2];
// The benchmarks' reference relay; its socket.io resolves from this folder's packages too.
const relay = path.join(__dirname, '..', '..', 'bench', 'server', 'reference', 'relay.js');
const env = { ...process.env, NODE_PATH: path.join(__dirname, 'node_modules') };
const server = spawn(process.execPath, [relay], { stdio: ['ignore', 'pipe', 'inherit'], env });
const killTimer = setTimeout(() => { console.log('FAIL timed out'); process.kill(server.pid, 'SIGKILL'); process.exit(1); }, 60000);
let out = '';
server.stdout.on('data', (d) => {
  out += d;
  const m = /listening on http:\/\/127\.0\.0\.1:(\d+)/.exec(out);
  if (!m) return;
  server.stdout.removeAllListeners('data');
  const r = spawnSync(load, ['--port', m[1], '--players', '6', '--events', '200', '--rate', '1200', '--timeout', '30'],
    { encoding: 'utf8' });
  process.stdout.write(r.stdout || '');
  process.stderr.write(r.stderr || '');
  clearTimeout(killTimer);
  process.kill(server.pid, 'SIGTERM');
  console.log(r.status === 0 ? 'ok   capsa-load against the npm socket.io server' : 'FAIL capsa-load exit ' + r.status);
  process.exit(r.status === 0 ? 0 : 1);
});
