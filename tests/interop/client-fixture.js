// The real npm socket.io server for the game's own socket.io client: it greets each connection
// with its id, answers "echo" through the acknowledgement, asks the client for an
// acknowledgement of its own, sends a numbered burst on request (also after cutting the connection
// under the client), and pings often. PORT chooses the port (0: a free one).
'use strict';
const http = require('node:http');
const { Server } = require('socket.io');

const httpServer = http.createServer();
// With connection state recovery, as a recovering server runs: a client that comes back gets
// its socket and the events it missed.
const io = new Server(httpServer, { transports: ['websocket'], pingInterval: 200, pingTimeout: 400, connectionStateRecovery: {} });
// Session ids named after their node, as a cluster's are: a returning client names it back.
io.engine.generateId = () => `nx.${require('node:crypto').randomBytes(12).toString('base64url')}`;

io.on('connection', (socket) => {
  socket.emit('hello', { sid: socket.id, auth: socket.handshake.auth, node: socket.handshake.query.node ?? null,
                         recovered: socket.recovered });
  socket.on('echo', (body, ack) => { if (typeof ack === 'function') ack({ echoed: body }); });
  socket.on('ask', (body) => {
    socket.emit('question', { n: body.n }, (answer) => socket.emit('answered', { answer }));
  });
  socket.on('burst', (body) => { for (let i = 0; i < body.count; i++) socket.emit('seq', { i }); });
  // Cuts the connection under the client (no close frame), then sends what it will miss.
  socket.on('cutAndBurst', (body) => {
    socket.conn.transport.socket._socket.destroy();
    for (let i = 0; i < body.count; i++) socket.emit('seq', { i });
  });
  socket.on('say', (body) => socket.emit('said', body));
});

httpServer.listen(Number(process.env.PORT || 0), '127.0.0.1', () => {
  console.log(`client fixture listening on http://127.0.0.1:${httpServer.address().port}`);
});
process.on('SIGTERM', () => { io.close(); httpServer.close(); process.exit(0); });
