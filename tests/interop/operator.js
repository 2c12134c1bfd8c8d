// A reinstalled player (its id kept, its token lost) is read-only, and told so, until an
// operator releases the id with `capsa-server release-player`; its next connection then
// claims the id again. The operator token stays out of every log.
'use strict';
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const lib = require('./lib');
const { connectWithAnswer } = lib;

const serverBin = process.argv[2];
const operatorToken = 'op-' + require('node:crypto').randomBytes(24).toString('hex');
let server, tokenFile;
const sockets = [];

function releasePlayer(id, file = tokenFile) {
  return new Promise((resolve) => {
    execFile(serverBin, ['release-player', id, '--server', server.url, '--token-file', file], { timeout: 10000 },
      (err, stdout, stderr) => resolve({ code: err ? err.code : 0, stdout, stderr }));
  });
}

async function as(auth) {
  const c = await connectWithAnswer(server.url, { transports: ['websocket'], auth });
  sockets.push(c.socket);
  return c;
}

const rank = (id) => ({ FbId: id, Username: id, CountryCode: 'US' });
// Every argument of the acknowledgement (emitWithAck keeps only the first).
const ackOf = (socket, event, body) => new Promise((resolve, reject) => {
  socket.timeout(2000).emit(event, body, (err, ...args) => (err ? reject(err) : resolve(args)));
});

const cases = [
  ['a reinstall is read-only and says why', async () => {
    const owner = await as({ FbId: 'reinstalled' });
    assert.equal(typeof owner.answer.token, 'string');
    const again = await as({ FbId: 'reinstalled' });
    assert.equal(again.answer.readOnly, true);
    const ack = await ackOf(again.socket, 'put.ranks', rank('reinstalled'));
    assert.equal(ack[0], false);
    assert.match(ack[1].reason, /read-only/);
  }],
  ['a wrong operator token is refused and releases nothing', async () => {
    const wrong = path.join(server.dir, 'wrong-token');
    fs.writeFileSync(wrong, 'not-the-operator-token-at-all\n');
    const r = await releasePlayer('reinstalled', wrong);
    assert.equal(r.code, 1);
    assert.match(r.stderr, /wrong or missing operator token/);
    const still = await as({ FbId: 'reinstalled' });
    assert.equal(still.answer.readOnly, true);
    const plain = await fetch(server.url + '/admin/release-player?id=reinstalled', { method: 'POST' });
    assert.equal(plain.status, 403);
    const get = await fetch(server.url + '/admin/release-player?id=reinstalled');
    assert.equal(get.status, 404);   // a GET changes nothing
  }],
  ['the operator releases the id and the player claims it again', async () => {
    const r = await releasePlayer('reinstalled');
    assert.equal(r.code, 0, r.stderr);
    assert.equal(r.stdout, 'released player id reinstalled\n');
    const back = await as({ FbId: 'reinstalled' });
    assert.equal(typeof back.answer.token, 'string');
    assert.equal(back.answer.readOnly, undefined);
    const ack = await ackOf(back.socket, 'put.ranks', rank('reinstalled'));
    assert.deepEqual(ack, [true]);
    const twice = await releasePlayer('reinstalled-never');
    assert.equal(twice.code, 1);
    assert.match(twice.stderr, /holds no claim/);
  }],
  ['the release is logged, the operator token never', async () => {
    assert.match(server.stderr(), /operator released player id reinstalled/);
    assert.ok(!server.stderr().includes(operatorToken));
  }],
];

(async () => {
  const dir = fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'capsa-operator-'));
  tokenFile = path.join(dir, 'operator-token');
  fs.writeFileSync(tokenFile, operatorToken + '\n', { mode: 0o600 });
  server = await lib.startServer(['--operator-token-file', tokenFile, '--log-level', 'info']);
  process.on('exit', () => { try { process.kill(server.proc.pid, 'SIGKILL'); } catch (e) { /* gone */ } });
  const failed = await lib.run(cases);
  for (const s of sockets) s.close();
  const code = await lib.stopServer(server);
  if (code !== 0) console.log(`FAIL server exit code ${code} after SIGTERM`);
  process.exit(failed || code !== 0 ? 1 : 0);
})();
