// The standard npm socket.io server doing the load tool's share of the game: quick
// join pairing and the match relay. Used to hold capsa-load's client codec against
// the real server, and as the yardstick for capsa-server's figures.
'use strict';
const http = require('node:http');
const { Server } = require('socket.io');

const httpServer = http.createServer();
const io = new Server(httpServer, { transports: ['websocket', 'polling'] });
let waiting = null;   // { socket, room, player }
const rivalOf = new Map();

io.on('connection', (socket) => {
  socket.on('quick.rooms', (body) => {
    const player = { ...body.player, SocketId: socket.id };
    if (waiting && waiting.socket.connected) {
      const host = waiting;
      waiting = null;
      rivalOf.set(host.socket.id, socket);
      rivalOf.set(socket.id, host.socket);
      const answer = { room: host.room, players: [host.player, player] };
      host.socket.emit('quick.join.rooms.response', answer);
      socket.emit('quick.join.rooms.response', answer);
    } else {
      waiting = { socket, room: body.room, player };
      socket.emit('quick.rooms.response', { players: [player] });
    }
  });
  socket.on('eat.monster.games', (body) => {
    const rival = rivalOf.get(socket.id);
    if (rival) rival.emit('eat.monster.games.response', { socketId: socket.id, monster: body.monster });
  });
  socket.on('disconnect', () => { rivalOf.delete(socket.id); });
});

httpServer.listen(Number(process.env.PORT || 0), '127.0.0.1', () => {
  console.log(`reference socket.io server (pid ${process.pid}) listening on http://127.0.0.1:${httpServer.address().port}`);
});
process.on('SIGTERM', () => { io.close(); httpServer.close(); process.exit(0); });
