// scripts/cluster starts three nodes, Redis, PostgreSQL and HAProxy behind one address,
// a match between players of two nodes plays through it, and stop ends every process.
'use strict';
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const path = require('node:path');
const { connect, next, player, roomString } = require('../interop/lib');
const svc = require('./services');

const serverBin = process.argv[2];
const script = path.join(__dirname, '..', '..', 'scripts', 'cluster');
const build = path.dirname(path.dirname(serverBin));

const run = (args) => new Promise((resolve) => {
  execFile(script, args, { timeout: 60000 }, (err, stdout, stderr) => resolve({ code: err ? err.code ?? 1 : 0, stdout, stderr }));
});

function canBind(port) {
  return new Promise((resolve) => {
    const srv = net.createServer();
    srv.once('error', () => resolve(false));
    srv.listen(port, '127.0.0.1', () => srv.close(() => resolve(true)));
  });
}

async function main() {
  const dir = path.join(svc.tempDir('capsa-script-'), 'c');
  let started;
  // The nodes take the three ports above the front one: look for four free ones in a row,
  // below the ephemeral range that other tests' connections draw from.
  for (let attempt = 0; attempt < 5 && !started; attempt++) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    if (!(await Promise.all([0, 1, 2, 3].map((i) => canBind(port + i)))).every(Boolean)) continue;
    const r = await run(['start', dir, '--port', String(port), '--build', build]);
    if (r.code === 0) started = { port, out: r.stdout };
    else { console.log(`start on ${port} failed: ${r.stderr}`); await run(['stop', dir]); }
  }
  assert.ok(started, 'scripts/cluster start');
  const front = `http://127.0.0.1:${started.port}`;
  assert.match(started.out, new RegExp(`^${front}$`, 'm'));
  const pids = fs.readdirSync(dir).filter((f) => f.endsWith('.pid')).map((f) => Number(fs.readFileSync(path.join(dir, f), 'utf8')));
  pids.push(Number(fs.readFileSync(path.join(dir, 'redis', 'pid'), 'utf8')), Number(fs.readFileSync(path.join(dir, 'postgres', 'pid'), 'utf8')));
  assert.equal(pids.length, 6);
  const sockets = [];
  try {
    const nodeOf = (s) => s.io.engine.id.split('.')[0];
    const host = await connect(front, { transports: ['polling'] });
    sockets.push(host);
    let joiner;
    do { joiner = await connect(front, { transports: ['polling'] }); sockets.push(joiner); } while (nodeOf(joiner) === nodeOf(host));
    const room = roomString('schost', 7, 0, '515151');
    host.emit('create.rooms', { room, player: player('schost', host), maxPlayers: 2 });
    await next(host, 'create.rooms.response');
    joiner.emit('join.code.rooms', { code: '515151', player: player('scjoin', joiner), maxPlayers: 2 });
    assert.equal((await next(joiner, 'quick.join.rooms.response', 4000)).room, room);
    host.emit('eat.monster.games', { room, monster: 1 });
    assert.deepEqual(await next(joiner, 'eat.monster.games.response'), { socketId: host.id, monster: 1 });
  } finally {
    for (const s of sockets) s.close();
    const r = await run(['stop', dir]);
    assert.equal(r.code, 0, r.stderr);
  }
  assert.deepEqual(pids.filter(svc.running), [], 'every process ended');
  console.log('scripts/cluster: ok');
}

main().catch((e) => { console.error(e); process.exit(1); });
