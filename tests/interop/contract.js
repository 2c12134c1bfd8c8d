// The game contract against a running capsa-server, played with the real npm
// socket.io-client: rooms, quick matching, join by code, relays, results, chat, ranks.
'use strict';
const assert = require('node:assert/strict');
const http = require('node:http');
const lib = require('./lib');
const { connect, next, record, sleep, waitFor, player, roomString } = lib;

let server;
const sockets = [];
async function client(opts) {
  const s = await connect(server.url, opts);
  sockets.push(s);
  return s;
}
const none = (seen, event) => assert.equal(seen.filter((e) => e.event === event).length, 0, `unexpected "${event}"`);

// Two players paired by quick join; returns both sockets and the kept room string.
async function quickPair(idA, idB, transports) {
  const a = await client({ transports });
  const b = await client({ transports });
  const roomA = roomString(idA, 12, 1, '123456');
  a.emit('quick.rooms', { room: roomA, player: player(idA, a), maxPlayers: 2 });
  const waitingA = await next(a, 'quick.rooms.response');
  assert.deepEqual(waitingA.players.map((p) => p.FbId), [idA]);
  const gotA = next(a, 'quick.join.rooms.response');
  const gotB = next(b, 'quick.join.rooms.response');
  b.emit('quick.rooms', { room: roomString(idB, 30, 2, '654321'), player: player(idB, b), maxPlayers: 2 });
  const [ja, jb] = await Promise.all([gotA, gotB]);
  return { a, b, room: ja.room, ja, jb, roomA };
}

const cases = [
  ['quick join pairs two players, both told the kept room string', async () => {
    for (const transports of [['websocket'], ['polling'], ['polling', 'websocket']]) {
      const idA = 'qa' + transports.length + transports[0], idB = 'qb' + transports.length + transports[0];
      const { a, b, ja, jb, roomA } = await quickPair(idA, idB, transports);
      assert.equal(ja.room, roomA);
      assert.equal(jb.room, roomA);
      assert.deepEqual(ja, jb);
      assert.deepEqual(ja.players.map((p) => [p.FbId, p.SocketId]), [[idA, a.id], [idB, b.id]]);
      a.emit('leave.games', { room: roomA });
      b.emit('leave.games', { room: roomA });
    }
  }],

  ['match events reach only the other player, with the sender socketId', async () => {
    const { a, b, room } = await quickPair('ra', 'rb', ['websocket']);
    const c = await client();   // a bystander
    const seenA = record(a), seenC = record(c);
    a.emit('eat.monster.games', { room, monster: 9 });
    assert.deepEqual(await next(b, 'eat.monster.games.response'), { socketId: a.id, monster: 9 });
    b.emit('chat.games', { room, id: 5 });
    assert.deepEqual(await next(a, 'chat.games.response'), { id: 5 });
    a.emit('win.games', { room });
    assert.deepEqual(await next(b, 'win.games.response'), { socketId: a.id });
    // The loser's own late result is not a second result for the winner.
    b.emit('lose.games', { room });
    a.emit('leave.games', { room });
    await sleep(200);
    none(seenA, 'eat.monster.games.response');
    none(seenA, 'lose.games.response');
    assert.equal(seenC.length, 0, 'bystander got ' + JSON.stringify(seenC));
  }],

  ['a dropped connection ends the match for the other; leave.games does not', async () => {
    const m1 = await quickPair('da', 'db', ['websocket']);
    const lost = m1.a.id;
    const told = next(m1.b, 'disconnect.games.response');
    m1.a.disconnect();
    assert.deepEqual(await told, { socketId: lost });

    const m2 = await quickPair('la', 'lb', ['polling']);
    const seen = record(m2.b);
    m2.a.emit('lose.games', { room: m2.room });
    assert.deepEqual(await next(m2.b, 'lose.games.response'), { socketId: m2.a.id });
    m2.a.emit('leave.games', { room: m2.room });
    // The server answers a connection's events in order: this answer comes after the leave.
    m2.a.emit('list.rooms');
    await next(m2.a, 'list.rooms.response');
    m2.a.disconnect();
    await sleep(300);
    none(seen, 'disconnect.games.response');
  }],

  ['create, list, join, full and empty rooms', async () => {
    const host = await client(), joiner = await client(), late = await client();
    const room = roomString('host1', 7, 0, '000111');
    host.emit('create.rooms', { room, player: player('host1', host), maxPlayers: 2 });
    const created = await next(host, 'create.rooms.response');
    assert.deepEqual(created.players, [{ FbId: 'host1', Username: 'host1', CountryCode: 'US', SocketId: host.id }]);
    joiner.emit('list.rooms');
    assert.ok((await next(joiner, 'list.rooms.response')).rooms.includes(room));

    const hostGot = next(host, 'join.rooms.response');
    joiner.emit('join.rooms', { room, player: player('join1', joiner), maxPlayers: 2 });
    const [h, j] = await Promise.all([hostGot, next(joiner, 'join.rooms.response')]);
    assert.deepEqual(h.players.map((p) => p.SocketId), [host.id, joiner.id]);
    assert.deepEqual(j, h);

    late.emit('join.rooms', { room, player: player('late1', late), maxPlayers: 2 });
    await next(late, 'full.rooms.response');
    late.emit('join.rooms', { room: roomString('nobody', 7, 0, '999999'), player: player('late1', late), maxPlayers: 2 });
    await next(late, 'empty.rooms.response');
    late.emit('list.rooms');
    assert.ok(!(await next(late, 'list.rooms.response')).rooms.includes(room), 'a full room is still listed');
  }],

  ['join by code: the joiner gets the room string, leave.rooms removes a waiting room', async () => {
    const host = await client(), joiner = await client(), other = await client();
    const room = roomString('codehost', 50, 2, '012345');
    host.emit('create.rooms', { room, player: player('codehost', host), maxPlayers: 2 });
    await next(host, 'create.rooms.response');
    other.emit('join.code.rooms', { code: '876543', player: player('other', other), maxPlayers: 2 });
    await next(other, 'empty.rooms.response');

    const hostGot = next(host, 'join.rooms.response');
    joiner.emit('join.code.rooms', { code: '012345', player: player('codejoin', joiner), maxPlayers: 2 });
    const j = await next(joiner, 'quick.join.rooms.response');
    assert.equal(j.room, room);
    assert.deepEqual(j.players.map((p) => p.FbId), ['codehost', 'codejoin']);
    assert.deepEqual((await hostGot).players, j.players);
    other.emit('join.code.rooms', { code: '012345', player: player('other', other), maxPlayers: 2 });
    await next(other, 'full.rooms.response');

    const host2 = await client();
    const room2 = roomString('leaver', 9, 1, '222333');
    host2.emit('create.rooms', { room: room2, player: player('leaver', host2), maxPlayers: 2 });
    await next(host2, 'create.rooms.response');
    host2.emit('leave.rooms', { room: room2 });
    host2.emit('list.rooms');   // answered after the leave
    assert.ok(!(await next(host2, 'list.rooms.response')).rooms.includes(room2), 'a left room is still listed');
    other.emit('join.rooms', { room: room2, player: player('other', other), maxPlayers: 2 });
    await next(other, 'empty.rooms.response');
  }],

  ['lobby chat reaches everyone and the history is newest first', async () => {
    const a = await client(), b = await client();
    const texts = ['first', 'second', 'third'];
    for (let i = 0; i < texts.length; i++) {
      const sender = await client();
      const gotA = next(a, 'send.chats.response'), gotSelf = next(sender, 'send.chats.response');
      sender.emit('send.chats', { FbId: 'chat' + i, UserName: 'Blue' + i, Message: texts[i], EmotionId: -1, Type: 0, CountryCode: 'VN' });
      const [m, self] = await Promise.all([gotA, gotSelf]);
      assert.deepEqual(m, { FbId: 'chat' + i, UserName: 'Blue' + i, Message: texts[i], EmotionId: -1, Type: 0, Data: 0, RoomId: null, CountryCode: 'VN' });
      assert.deepEqual(self, m);
    }
    b.emit('list.chats');
    const history = (await next(b, 'list.chats.response')).data;
    assert.deepEqual(history.slice(0, 3).map((m) => m.Message), ['third', 'second', 'first']);
  }],

  ['ranks round trip and the orders of every ranking', async () => {
    const rec = (fbId, easyLevel, easyTime, easyScore, star, win, challenge, oneId) => ({
      Id: 0, FbId: fbId, Username: fbId, CountryCode: 'US', CountryName: 'United States', OneId: oneId,
      IsChallenge: challenge, ModeEasy: { Level: easyLevel, Time: easyTime, Score: easyScore },
      ModeNormal: { Level: 1, Time: 0, Score: 0 }, ModeHard: { Level: 1, Time: 0, Score: 0 },
      ModeChallenge: { Win: win, Lose: 0, Star: star, Coin: 0 }, Skins: [0, 2],
    });
    const records = [
      rec('rank1', 10, 500, 900, 3, 5, true, 'push-1'),
      rec('rank2', 12, 900, 100, 8, 2, true, 'push-2'),
      rec('rank3', 12, 400, 300, 8, 4, false, 'push-3'),
    ];
    for (const r of records) {
      const s = await client();
      assert.equal(await s.timeout(2000).emitWithAck('put.ranks', r), true);   // acknowledged after the commit
    }
    const asker = await client();
    asker.emit('list.ranks', { mode: 0 });
    const easy = (await next(asker, 'list.ranks.response.1')).list.filter((p) => p.FbId.startsWith('rank'));
    assert.deepEqual(easy.map((p) => p.FbId), ['rank3', 'rank2', 'rank1']);   // level, then lower time
    assert.deepEqual(easy[0], { ...records[2], Verified: false });   // no replay backs it
    asker.emit('list.ranks', { mode: 3 });
    const online = (await next(asker, 'list.ranks.response.4')).list.filter((p) => p.FbId.startsWith('rank'));
    assert.deepEqual(online.map((p) => p.FbId), ['rank3', 'rank2', 'rank1']);  // stars, then wins
    asker.emit('top.ranks', { mode: 0 });
    const top = (await next(asker, 'top.ranks.response')).list;
    assert.ok(top.length >= 2);
    assert.deepEqual(top.slice(0, 2).map((p) => p.FbId), ['rank3', 'rank2']);
    asker.emit('topScore.ranks', { mode: 0 });
    assert.equal((await next(asker, 'topScore.ranks.response')).player.FbId, 'rank1');
    asker.emit('challenge.ranks', { FbId: 'rank1' });
    const offered = (await next(asker, 'challenge.ranks.response')).list.map((p) => p.FbId);
    assert.ok(offered.includes('rank2'));
    assert.ok(!offered.includes('rank1'), 'the asker is offered to itself');
    assert.ok(!offered.includes('rank3'), 'a player with challenges off is offered');
  }],

  ['a sender cannot speak for another player', async () => {
    const a = await client();
    const room = roomString('spoofA', 10, 0, '333444');
    a.emit('create.rooms', { room, player: { FbId: 'spoofA', Username: 'x', CountryCode: 'US', SocketId: 'not-mine' }, maxPlayers: 2 });
    assert.equal((await next(a, 'create.rooms.response')).players[0].SocketId, a.id);
    const before = (await lib.metrics(server.url)).value('capsa_events_refused_total');
    // A second id on the same connection, a room string of someone else, a rank for someone else.
    a.emit('send.chats', { FbId: 'spoofB', UserName: 'x', Message: 'hi', EmotionId: -1, Type: 0, CountryCode: 'US' });
    a.emit('quick.rooms', { room: roomString('spoofB', 10, 0, '333445'), player: player('spoofA', a), maxPlayers: 2 });
    a.emit('put.ranks', { FbId: 'spoofB', Username: 'x', IsChallenge: true });
    const after = await lib.metricReaches(server.url, 'capsa_events_refused_total', before + 3);
    await sleep(100);
    assert.equal((await lib.metrics(server.url)).value('capsa_events_refused_total') - before, 3, `refused ${after - before}`);
    const b = await client();
    b.emit('list.ranks', { mode: 0 });
    assert.ok(!(await next(b, 'list.ranks.response.1')).list.some((p) => p.FbId === 'spoofB'));
  }],

  ['a player token: issued on the first CONNECT of an id, needed to write as it', async () => {
    const rank = { FbId: 'tokenMe', Username: 'me', IsChallenge: false };
    const chat = { FbId: 'tokenMe', UserName: 'me', Message: 'mine', EmotionId: -1, Type: 0, CountryCode: 'US' };
    const open = async (auth, transports) => {
      const c = await lib.connectWithAnswer(server.url, { auth, transports });
      sockets.push(c.socket);
      return c;
    };
    const first = await open({ FbId: 'tokenMe' }, ['polling']);
    assert.match(first.answer.token, /^[A-Za-z0-9_-]{43}$/);
    assert.equal(first.answer.sid, first.socket.id);
    assert.equal(await first.socket.timeout(2000).emitWithAck('put.ranks', rank), true);

    const thief = await open({ FbId: 'tokenMe' }, ['websocket']);
    assert.deepEqual(thief.answer, { sid: thief.socket.id, pid: thief.answer.pid, readOnly: true });
    assert.match(thief.answer.pid, /^[A-Za-z0-9_-]{20}$/);
    assert.equal(await thief.socket.timeout(2000).emitWithAck('put.ranks', { ...rank, Username: 'thief' }), false);
    assert.equal(await thief.socket.timeout(2000).emitWithAck('send.chats', chat), false);
    thief.socket.emit('list.ranks', { mode: 0 });   // reading stays open
    const listed = (await next(thief.socket, 'list.ranks.response.1')).list.find((p) => p.FbId === 'tokenMe');
    assert.equal(listed.Username, 'me');

    const again = await open({ FbId: 'tokenMe', token: first.answer.token }, ['websocket']);
    assert.deepEqual(again.answer, { sid: again.socket.id, pid: again.answer.pid });
    assert.equal(await again.socket.timeout(2000).emitWithAck('send.chats', chat), true);
  }],

  ['invitations go through the push gateway only to players who accept them', async () => {
    const got = [];
    const gateway = http.createServer((req, res) => {
      let body = '';
      req.on('data', (d) => { body += d; });
      req.on('end', () => { got.push(JSON.parse(body)); res.end('{}'); });
    });
    await new Promise((r) => gateway.listen(0, '127.0.0.1', r));
    const pushServer = await lib.startServer(['--push-url', `http://127.0.0.1:${gateway.address().port}/push`]);
    try {
      const target = await connect(pushServer.url), inviter = await connect(pushServer.url);
      await target.timeout(2000).emitWithAck('put.ranks', { FbId: 'target', Username: 'T', OneId: 'one-target', IsChallenge: true });
      await inviter.timeout(2000).emitWithAck('put.ranks', { FbId: 'Blue42', Username: 'Blue42', IsChallenge: true });
      inviter.emit('invite.onesignal', { content: 'Room Code : 012345 - Blue42 Challenge You!', oneId: 'one-target' });
      inviter.emit('invite.onesignal', { content: 'spam', oneId: 'unknown-device' });
      await waitFor(() => got.length > 0, 'a push');
      await sleep(200);   // and nothing more comes for the unknown device
      assert.deepEqual(got, [{ oneId: 'one-target', content: 'Room Code : 012345 - Blue42 Challenge You!' }]);
      target.close();
      inviter.close();
    } finally {
      await lib.stopServer(pushServer);
      gateway.close();
    }
  }],

  ['matches of players that came in on different threads relay in order, losing nothing', async () => {
    // Connections land on the I/O threads in turn; a pair moves onto one thread when it starts.
    const threaded = await lib.startServer(['--threads', '4', '--event-burst', '1000']);
    try {
      const pairs = [];
      for (let i = 0; i < 6; i++) {
        const transports = i % 2 ? ['polling', 'websocket'] : ['websocket'];
        const a = await connect(threaded.url, { transports }), b = await connect(threaded.url, { transports });
        const roomA = roomString('mt' + i, 12, 1, '11111' + i);
        a.emit('quick.rooms', { room: roomA, player: player('mt' + i, a), maxPlayers: 2 });
        await next(a, 'quick.rooms.response');
        const seenA = record(a), seenB = record(b);
        const joined = next(b, 'quick.join.rooms.response');
        b.emit('quick.rooms', { room: roomString('mu' + i, 12, 1, '22222' + i), player: player('mu' + i, b), maxPlayers: 2 });
        // Sent before the answer arrives: these ride along while the connection changes hands.
        for (let n = 0; n < 40; n++) b.emit('eat.monster.games', { room: roomA, monster: n });
        assert.equal((await joined).room, roomA);
        for (let n = 0; n < 40; n++) a.emit('eat.monster.games', { room: roomA, monster: 100 + n });
        pairs.push({ a, b, seenA, seenB });
      }
      const monsters = (seen) => seen.filter((e) => e.event === 'eat.monster.games.response').map((e) => e.args[0].monster);
      await waitFor(() => pairs.every(({ seenA, seenB }) => monsters(seenA).length >= 40 && monsters(seenB).length >= 40),
        'every relay', 5000);
      for (const { a, b, seenA, seenB } of pairs) {
        assert.deepEqual(monsters(seenA), Array.from({ length: 40 }, (_, n) => n));
        assert.deepEqual(monsters(seenB), Array.from({ length: 40 }, (_, n) => 100 + n));
        a.close();
        b.close();
      }
    } finally {
      await lib.stopServer(threaded);
    }
  }],

  ['plain HTTP: configuration document, health, metrics', async () => {
    const cfg = await (await fetch(server.url + '/config.json')).json();
    assert.equal(typeof cfg.GameData.GameServer, 'string');
    assert.ok(Array.isArray(cfg.Inters));
    assert.equal((await fetch(server.url + '/healthz')).status, 200);
    const m = await lib.metrics(server.url);
    for (const name of ['capsa_connections', 'capsa_rooms{state="waiting"}', 'capsa_rooms{state="playing"}',
      'capsa_events_in_total', 'capsa_events_relayed_total', 'capsa_events_refused_total']) {
      assert.ok(Number.isFinite(m.value(name)), name + ' missing');
    }
    assert.ok(m.value('capsa_events_relayed_total') > 0);
  }],
];

lib.runAgainstServer(cases, { started: (s) => { server = s; }, sockets });
