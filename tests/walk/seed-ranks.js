// Fills a running capsa-server's Normal ranking for the walk: players who claim levels with
// put.ranks, one of them backed by its win's replay (put.replay), so the leaderboard shows one
// verified row among claimed ones. Exits 0 once every upload was acknowledged.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const lib = require('../interop/lib');

const url = process.argv[2];
const win = fs.readFileSync(path.join(__dirname, '..', 'interop', 'fixtures', 'normal-level3-win.capr'));
const players = [
  { id: 'walk-bob', name: 'Bob', country: 'DE', normal: { Level: 30, Time: 900, Score: 9000 } },
  { id: 'walk-ann', name: 'Ann', country: 'US', normal: { Level: 4, Time: 48, Score: 674 }, replay: win },
  { id: 'walk-cid', name: 'Cid', country: 'FR', normal: { Level: 2, Time: 60, Score: 100 } },
];
const ack = (socket, event, body) => new Promise((resolve, reject) => {
  socket.timeout(3000).emit(event, body, (err, ...args) => (err ? reject(err) : resolve(args)));
});

(async () => {
  for (const p of players) {
    const s = await lib.connect(url, { transports: ['websocket'], auth: { FbId: p.id } });
    const put = await ack(s, 'put.ranks', { FbId: p.id, Username: p.name, CountryCode: p.country, ModeNormal: p.normal });
    if (put[0] !== true) throw new Error('put.ranks of ' + p.id + ': ' + JSON.stringify(put));
    if (p.replay) {
      const kept = await ack(s, 'put.replay', { FbId: p.id, replay: p.replay.toString('base64') });
      if (kept[0] !== true) throw new Error('put.replay of ' + p.id + ': ' + JSON.stringify(kept));
    }
    s.close();
  }
  console.log('seeded');
  process.exit(0);
})().catch((e) => { console.error(e); process.exit(1); });
