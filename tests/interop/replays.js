// A single-play level win sent as its replay (put.replay) by the real npm socket.io-client:
// a real one is re-played, kept and marks its row Verified; forged and hostile ones are
// refused and rank as nothing verified; a peer that sends no replays ranks as before; with
// --ranks verified-only the backed totals alone are ranked.
'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const lib = require('./lib');

// The rules bot's win of Normal level 3 (score 674, 11,639 steps of 1/240 s).
const win = fs.readFileSync(path.join(__dirname, 'fixtures', 'normal-level3-win.capr'));
const LevelAt = 12, SeedAt = 7;

let server, strict;
const operatorToken = 'op-' + require('node:crypto').randomBytes(24).toString('hex');
const sockets = [];

async function as(url, fbId) {
  const c = await lib.connectWithAnswer(url, { transports: ['websocket'], auth: { FbId: fbId } });
  sockets.push(c.socket);
  return c.socket;
}
const ackOf = (socket, event, body) => new Promise((resolve, reject) => {
  socket.timeout(3000).emit(event, body, (err, ...args) => (err ? reject(err) : resolve(args)));
});
const putReplay = (socket, fbId, bytes) => ackOf(socket, 'put.replay', { FbId: fbId, replay: Buffer.from(bytes).toString('base64') });
const putRanks = (socket, fbId, normal) => ackOf(socket, 'put.ranks', { FbId: fbId, Username: fbId, ModeNormal: normal });
async function normalRows(socket) {
  const answer = lib.next(socket, 'list.ranks.response.2');
  socket.emit('list.ranks', { mode: 1 });
  return (await answer).list;
}
function forged(change) {
  const b = Buffer.from(win);
  change(b);
  return b;
}
// The game's own totals after that one win: level 4 next, its score and seconds.
const claim = { Level: 4, Time: Math.floor(11639 / 240), Score: 674 };

const cases = [
  ['forged and hostile replays are refused with their reason and back nothing', async () => {
    const s = await as(server.url, 'forger');
    assert.deepEqual((await putRanks(s, 'forger', claim))[0], true);
    const tries = [
      ['a level its inputs do not win', forged((b) => b.writeUInt16LE(40, LevelAt)), /not level 40's bottle/],
      ['a wrong seed', forged((b) => b.writeUInt32LE(b.readUInt32LE(SeedAt) ^ 0x5a5a5a5a, SeedAt)), /not verified/],
      ['truncated', win.subarray(0, win.length - 7), /truncated/],
      ['past the bounds', Buffer.concat([win.subarray(0, 17), Buffer.from([0xff, 0xff, 0xff, 0x7f])]), /more than/],
      ['inputs after the end', Buffer.concat([win, Buffer.from([1])]), /after its end/],
      ['random bytes', require('node:crypto').randomBytes(600), /not a replay file/],
    ];
    for (const [name, bytes, why] of tries) {
      const ack = await putReplay(s, 'forger', bytes);
      assert.equal(ack[0], false, name);
      assert.match(ack[1].reason, /^not verified: /, name);
      assert.match(ack[1].reason, why, name);
    }
    for (const body of [{ FbId: 'forger', replay: '%%%' }, { FbId: 'forger', replay: 7 }, { FbId: 'forger' },
      { FbId: 'forger', replay: 'A'.repeat(99000) }]) {
      const ack = await ackOf(s, 'put.replay', body);
      assert.equal(ack[0], false, JSON.stringify(body).slice(0, 60));
    }
    const row = (await normalRows(s)).find((r) => r.FbId === 'forger');
    assert.equal(row.Verified, false);
    assert.equal(await lib.metricReaches(server.url, 'capsa_replays_refused_total', 7), 7);
    assert.equal((await lib.metrics(server.url)).value('capsa_replays_verified_total'), 0);
  }],
  ['a real win is kept once and marks the row of its sender', async () => {
    const s = await as(server.url, 'honest');
    assert.deepEqual((await putRanks(s, 'honest', claim))[0], true);
    assert.equal((await normalRows(s)).find((r) => r.FbId === 'honest').Verified, false);
    assert.deepEqual(await putReplay(s, 'honest', win), [true]);
    assert.equal((await normalRows(s)).find((r) => r.FbId === 'honest').Verified, true);
    assert.equal((await lib.metrics(server.url)).value('capsa_replays_verified_total'), 1);
    // The same replay again, or taken by someone else: counted once, for its first sender.
    assert.deepEqual(await putReplay(s, 'honest', win), [false, { reason: 'already kept' }]);
    const thief = await as(server.url, 'thief');
    assert.deepEqual((await putRanks(thief, 'thief', claim))[0], true);
    assert.equal((await putReplay(thief, 'thief', win))[0], false);
    assert.equal((await normalRows(thief)).find((r) => r.FbId === 'thief').Verified, false);
    // A claim past it loses the mark.
    await putRanks(s, 'honest', { Level: 9, Time: 48, Score: 674 });
    assert.equal((await normalRows(s)).find((r) => r.FbId === 'honest').Verified, false);
    await putRanks(s, 'honest', claim);
  }],
  ['the operator deletes a player with its replays and verified totals', async () => {
    const del = (id, token = operatorToken) => fetch(`${server.url}/admin/delete-player?id=${id}`,
      { method: 'POST', headers: { Authorization: `Bearer ${token}` } });
    assert.equal((await del('honest', 'not-the-operator-token')).status, 403);
    const r = await del('honest');
    assert.equal(r.status, 200);
    assert.equal(await r.text(), 'deleted the data of player id honest\n');
    const s = await as(server.url, 'someone');
    await lib.waitFor(async () => !(await normalRows(s)).some((row) => row.FbId === 'honest'), 'the row gone');
    // The id is free again (its claim gone), and the win counts anew (its replay gone); the
    // row comes back unverified until its totals are backed again.
    const back = await lib.connectWithAnswer(server.url, { transports: ['websocket'], auth: { FbId: 'honest' } });
    sockets.push(back.socket);
    assert.equal(typeof back.answer.token, 'string');
    await putRanks(back.socket, 'honest', claim);
    assert.equal((await normalRows(s)).find((row) => row.FbId === 'honest').Verified, false);
    assert.deepEqual(await putReplay(back.socket, 'honest', win), [true]);
    assert.equal((await normalRows(s)).find((row) => row.FbId === 'honest').Verified, true);
  }],
  ['a peer that sends no replays uploads and reads ranks as before', async () => {
    const s = await as(server.url, 'old');
    assert.deepEqual(await putRanks(s, 'old', { Level: 50, Time: 10, Score: 5 }), [true]);
    const rows = await normalRows(s);
    assert.equal(rows[0].FbId, 'old');
    assert.equal(rows[0].Verified, false);
    assert.deepEqual(rows[0].ModeNormal, { Level: 50, Time: 10, Score: 5 });
  }],
  ['--ranks verified-only ranks the totals replays back, and only those', async () => {
    const s = await as(strict.url, 'honest');
    await putRanks(s, 'honest', { Level: 120, Time: 1, Score: 999999 });
    const other = await as(strict.url, 'boaster');
    await putRanks(other, 'boaster', { Level: 130, Time: 1, Score: 999999 });
    assert.deepEqual(await normalRows(s), []);
    assert.deepEqual(await putReplay(s, 'honest', win), [true]);
    const rows = await normalRows(s);
    assert.deepEqual(rows.map((r) => r.FbId), ['honest']);
    assert.deepEqual(rows[0].ModeNormal, claim);
    assert.equal(rows[0].Verified, true);
    const top = lib.next(s, 'topScore.ranks.response');
    s.emit('topScore.ranks', { mode: 1 });
    assert.equal((await top).player.ModeNormal.Score, 674);
  }],
];

(async () => {
  const tokenFile = path.join(fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'capsa-replays-')), 'operator-token');
  fs.writeFileSync(tokenFile, operatorToken + '\n', { mode: 0o600 });
  server = await lib.startServer(['--operator-token-file', tokenFile]);
  strict = await lib.startServer(['--ranks', 'verified-only']);
  process.on('exit', () => {
    for (const s of [server, strict]) try { process.kill(s.proc.pid, 'SIGKILL'); } catch (e) { /* gone */ }
  });
  const failed = await lib.run(cases);
  for (const s of sockets) s.close();
  const codes = [await lib.stopServer(server), await lib.stopServer(strict)];
  if (codes.some((c) => c !== 0)) console.log(`FAIL server exit codes ${codes} after SIGTERM`);
  process.exit(failed || codes.some((c) => c !== 0) ? 1 : 0);
})();
