// capsa-server --backup while a server writes: 20 players keep putting ranks and chat lines;
// backups taken meanwhile must pass SQLite's integrity check and hold every write the server
// acknowledged before the backup began. A second server on the same file must refuse to start.
'use strict';
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const path = require('node:path');
const { startServer, stopServer, connect, run, waitFor } = require('./lib');

const serverBin = process.argv[2];

function backup(db, target) {
  const r = spawnSync(serverBin, ['--db', db, '--backup', target, '--log-level', 'warn'], { encoding: 'utf8', timeout: 30000 });
  return { code: r.status, out: r.stdout, err: r.stderr };
}

function query(db, sql) {
  const r = spawnSync('sqlite3', ['-readonly', db, sql], { encoding: 'utf8' });
  assert.equal(r.status, 0, r.stderr);
  return r.stdout.trim();
}

const record = (fbId, level) => ({
  Id: 0, FbId: fbId, Username: fbId, CountryCode: 'US', CountryName: 'United States', OneId: '',
  IsChallenge: false, ModeEasy: { Level: level, Time: level * 10, Score: level * 100 },
  ModeNormal: { Level: 1, Time: 0, Score: 0 }, ModeHard: { Level: 1, Time: 0, Score: 0 },
  ModeChallenge: { Win: 0, Lose: 0, Star: 0, Coin: 0 }, Skins: [0],
});

let server;
const sockets = [];

const cases = [
  ['a backup under load is whole and holds every acknowledged write', async () => {
    const acked = new Map();   // fbId -> highest acknowledged level, with the time of its answer
    let stop = false;
    const writers = [];
    for (let i = 0; i < 20; ++i) {
      const fbId = `backup${i}`;
      const s = await connect(server.url, { auth: { FbId: fbId } });
      sockets.push(s);
      writers.push((async () => {
        for (let level = 1; !stop && level <= 400; ++level) {
          const ok = await s.timeout(10000).emitWithAck('put.ranks', record(fbId, level));
          if (ok === true) acked.set(fbId, { level, at: Date.now() });
          await new Promise((r) => setTimeout(r, 25));   // under the per-connection event rate
        }
      })());
    }
    // Every writer under way before the first copy, however loaded the machine is.
    await waitFor(() => acked.size === 20, 'every writer acknowledged once', 20000);
    const copies = [];
    for (let n = 0; n < 3; ++n) {
      await new Promise((r) => setTimeout(r, 300));
      const before = new Map([...acked].map(([k, v]) => [k, v.level]));
      const target = path.join(server.dir, `copy${n}.db`);
      const b = backup(server.db, target);
      assert.equal(b.code, 0, `backup ${n} failed: ${b.err}`);
      assert.match(b.out, /integrity check: ok/);
      copies.push({ target, before });
    }
    stop = true;
    await Promise.all(writers);
    assert.ok(acked.size === 20, `only ${acked.size} writers were acknowledged`);
    for (const { target, before } of copies) {
      assert.equal(query(target, 'PRAGMA integrity_check'), 'ok');
      assert.ok(before.size > 0, 'no write was acknowledged before the backup');
      for (const [fbId, level] of before) {
        const stored = Number(query(target, `SELECT easy_level FROM ranks WHERE fb_id = '${fbId}'`));
        assert.ok(stored >= level, `${target}: ${fbId} has level ${stored}, acknowledged ${level} before the backup`);
      }
    }
  }],
  ['a second server on the same SQLite file refuses to start', async () => {
    const r = spawnSync(serverBin, ['--port', '0', '--db', server.db, '--log-level', 'warn'], { encoding: 'utf8', timeout: 10000 });
    assert.equal(r.status, 2, `the second server exited ${r.status}: ${r.stderr}`);
    assert.match(r.stderr, /another capsa-server is serving/);
  }],
  ['a backup of a missing database fails with a message and writes nothing', async () => {
    const target = path.join(server.dir, 'none.db');
    const b = backup(path.join(server.dir, 'missing.db'), target);
    assert.equal(b.code, 1);
    assert.match(b.err, /no such database file/);
    assert.equal(require('node:fs').existsSync(target), false);
  }],
];

(async () => {
  server = await startServer();
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch (e) { /* already gone */ } });
  const failed = await run(cases);
  for (const s of sockets) s.close();
  const code = await stopServer(server);
  process.exit(failed || code !== 0 ? 1 : 0);
})();
