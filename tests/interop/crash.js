// capsa-server killed with SIGKILL at random moments under a stream of rank uploads and
// chat lines: after every restart the database passes integrity_check and holds every
// upload and line that was acknowledged before the kill.
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const lib = require('./lib');
const { connect, next, sleep } = lib;

const Rounds = 10, Writers = 8;

async function round(n, db, lastAcked, linesAcked) {
  const server = await lib.startServer(['--db', db]);
  const sockets = [];
  try {
    for (let i = 0; i < Writers; ++i) sockets.push(await connect(server.url, { transports: ['websocket'] }));
    let stop = false, level = n * 1_000_000, acked = 0;
    const uploads = sockets.map(async (s, w) => {
      // Each writer's first event is a chat line (one per connection fits the pace), then ranks.
      const line = `round ${n} writer ${w}`;
      s.timeout(3000).emitWithAck('send.chats', { FbId: `crash${w}`, UserName: 'c', Message: line, EmotionId: -1, Type: 0, CountryCode: 'US' })
        .then((ok) => { if (ok) linesAcked.add(line); }, () => {});
      while (!stop) {
        const id = `crash${w}`;   // a connection writes as one player
        const Level = ++level;
        try {
          if (await s.timeout(3000).emitWithAck('put.ranks', { FbId: id, Username: id, ModeEasy: { Level } }))
            lastAcked.set(id, Math.max(lastAcked.get(id) ?? 0, Level)), ++acked;
        } catch (e) { return; }   // the kill: no answer
      }
    });
    await sleep(300 + Math.floor(Math.random() * 700));
    process.kill(server.proc.pid, 'SIGKILL');
    stop = true;
    await new Promise((resolve) => (server.proc.exitCode !== null || server.proc.signalCode ? resolve() : server.proc.once('exit', resolve)));
    await Promise.all(uploads);
    return acked;
  } finally {
    for (const s of sockets) s.close();
  }
}

async function check(db, lastAcked, linesAcked) {
  assert.equal(execFileSync('sqlite3', [db, 'PRAGMA integrity_check']).toString().trim(), 'ok');
  const server = await lib.startServer(['--db', db]);
  try {
    const c = await connect(server.url);
    c.emit('list.ranks', { mode: 0 });
    const stored = new Map((await next(c, 'list.ranks.response.1')).list.map((p) => [p.FbId, p.ModeEasy.Level]));
    for (const [id, level] of lastAcked) assert.ok((stored.get(id) ?? -1) >= level, `${id}: acknowledged ${level}, stored ${stored.get(id)}`);
    c.emit('list.chats');
    const lines = new Set((await next(c, 'list.chats.response')).data.map((m) => m.Message));
    for (const line of linesAcked) assert.ok(lines.has(line), `acknowledged line "${line}" lost`);
    c.close();
  } finally {
    assert.equal(await lib.stopServer(server), 0);
  }
}

(async () => {
  const first = await lib.startServer();
  const db = first.db;
  await lib.stopServer(first);
  const lastAcked = new Map();
  let uploads = 0, lines = 0;
  try {
    for (let n = 0; n < Rounds; ++n) {
      const linesAcked = new Set();   // the history lists the newest 50: check each round's own
      uploads += await round(n, db, lastAcked, linesAcked);
      lines += linesAcked.size;
      await check(db, lastAcked, linesAcked);
    }
    assert.ok(uploads > Rounds && lines > 0, `too little was acknowledged before the kills: ${uploads} uploads, ${lines} lines`);
    console.log(`ok   ${Rounds} SIGKILLs, ${uploads} uploads and ${lines} lines acknowledged, all there after each restart`);
    process.exit(0);
  } catch (e) {
    console.log(`FAIL ${e && e.stack ? e.stack : e}`);
    process.exit(1);
  }
})();
