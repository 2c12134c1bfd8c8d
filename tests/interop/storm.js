// A reconnect storm: many idle players dropped at once come back (the npm client's own
// jittered backoff) within the window and all recover, while other players relay all along.
// Prints the figures (the others' p99 among them); fails when a client did not recover.
// CAPSA_STORM_CLIENTS sets the storm's size (default 2000).
'use strict';
const assert = require('node:assert/strict');
const lib = require('./lib');
const { connect, next, sleep, player, roomString } = lib;

const stormSize = Number(process.env.CAPSA_STORM_CLIENTS || 2000);
const pairs = 20;
// A relay carries its send time in `monster`, an int: monotonic nanoseconds modulo 2^31 tell
// differences of up to two seconds.
const wrap = 2147483648n;
const now31 = () => process.hrtime.bigint() % wrap;

async function main() {
  const server = await lib.startServer(['--max-per-address', String(stormSize + 500),
    '--max-pending-per-address', String(stormSize + 500), '--max-connections', String(stormSize + 500),
    '--event-rate', '1000', '--event-burst', '1000']);
  const all = [];
  let failed = false;
  try {
    // The others: matched pairs relaying all along.
    const players = [];
    for (let i = 0; i < pairs; i++) {
      const a = await connect(server.url, { transports: ['websocket'] });
      const b = await connect(server.url, { transports: ['websocket'] });
      all.push(a, b);
      const room = roomString(`stormA${i}`, 10, 0, String(200000 + i));
      a.emit('create.rooms', { room, player: player(`stormA${i}`, a), maxPlayers: 2 });
      await next(a, 'create.rooms.response');
      const both = Promise.all([next(a, 'join.rooms.response'), next(b, 'join.rooms.response')]);
      b.emit('join.rooms', { room, player: player(`stormB${i}`, b), maxPlayers: 2 });
      await both;
      players.push({ a, b, room });
    }
    // The storm: idle players, each with an event received (so an offset to present).
    const storm = [];
    for (let i = 0; i < stormSize; i += 100) {
      const batch = await Promise.all(Array.from({ length: Math.min(100, stormSize - i) }, () =>
        connect(server.url, { transports: ['websocket'], reconnection: true })));
      for (const s of batch) s.emit('list.chats');
      await Promise.all(batch.map((s) => next(s, 'list.chats.response', 10000)));
      storm.push(...batch);
    }
    all.push(...storm);
    const ids = storm.map((s) => s.id);

    // Relays timed from send to arrival, all through the storm.
    const latencies = [];
    let measuring = false;
    for (const { a, b } of players) b.on('eat.monster.games.response', (body) => {
      if (measuring) latencies.push(Number((now31() - BigInt(body.monster) + wrap) % wrap) / 1e6);
    });
    let relaying = true;
    const relay = (async () => {
      while (relaying) {
        for (const { a, room } of players) a.emit('eat.monster.games', { room, monster: Number(now31()) });
        await sleep(1);
      }
    })();
    void relay;

    let back = 0;
    const recovered = new Promise((resolve) => {
      for (const s of storm) s.io.once('reconnect', () => { if (++back === storm.length) resolve(); });
    });
    measuring = true;
    const t0 = Date.now();
    for (const s of storm) s.io.engine.transport.ws._socket.destroy();
    await Promise.race([recovered, sleep(60000)]);
    const took = Date.now() - t0;
    await sleep(300);
    measuring = false;
    relaying = false;
    const sameId = storm.filter((s, i) => s.recovered && s.id === ids[i]).length;
    latencies.sort((x, y) => x - y);
    const p99 = latencies.length ? latencies[Math.floor(latencies.length * 0.99)] : NaN;
    const m = await lib.metrics(server.url);
    console.log(`storm: ${storm.length} clients dropped at once, ${back} back within ${took} ms, ` +
      `${sameId} recovered with their socket id; capsa_sockets_recovered_total ${m.value('capsa_sockets_recovered_total')}`);
    console.log(`others: ${latencies.length} relays during the storm, p99 ${p99.toFixed(2)} ms`);
    assert.equal(sameId, storm.length, 'every client recovered its socket');
    // The others' latency is a figure, not a check: it is measured in this one Node process
    // that also reconnects the storm, and a timed assertion fails on a loaded machine.
  } catch (e) {
    failed = true;
    console.log(`FAIL ${e && e.stack ? e.stack : e}`);
  } finally {
    for (const s of all) s.close();
    const code = await lib.stopServer(server);
    process.exit(failed || code !== 0 ? 1 : 0);
  }
}
main();
