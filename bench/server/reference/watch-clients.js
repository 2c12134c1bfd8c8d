// Opens N spectators on capsa-server's read-only /watch namespace with the npm client and
// keeps them until stdin closes; prints how many updates they got. Each of the first
// --lists spectators watches the list, the rest watch one match each by code (code
// i % --codes, as capsa-load numbers its rooms: several spectators per match).
// Usage: node watch-clients.js URL N [--lists L] [--codes C]
'use strict';
const { io } = require('socket.io-client');

const [url, countText, ...rest] = process.argv.slice(2);
const opt = (name, dflt) => { const i = rest.indexOf(name); return i >= 0 ? Number(rest[i + 1]) : dflt; };
const count = Number(countText);
const lists = opt('--lists', 10);
const codes = opt('--codes', 100);
let connected = 0, updates = 0, failed = 0;
const sockets = [];
for (let i = 0; i < count; i++) {
  const auth = i < lists ? {} : { room: String((i - lists) % codes).padStart(6, '0') };
  const s = io(url + '/watch', { transports: ['websocket'], forceNew: true, reconnection: false, auth });
  s.on('connect', () => { if (++connected === count) console.log(`spectators connected ${connected}`); });
  s.on('connect_error', () => { failed++; });
  s.on('matches', () => { updates++; });
  s.on('match', () => { updates++; });
  sockets.push(s);
}
process.stdin.on('end', () => {
  console.log(`spectators ${connected} connected, ${failed} failed, ${updates} updates received`);
  for (const s of sockets) s.close();
  process.exit(0);
});
process.stdin.resume();
