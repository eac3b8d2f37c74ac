// A reference Socket.IO server for the client's conformance tests. Prints its port on the first line.
// Options: --ping-interval MS --ping-timeout MS --cert FILE --key FILE (TLS when both are given).
'use strict';
const fs = require('fs');
const path = require('path');
const modules = process.env.SPADES_NODE_MODULES;
const { Server } = require(path.join(modules, 'socket.io'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const cert = option('--cert');
const key = option('--key');
const server = cert
  ? require('https').createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) })
  : require('http').createServer();
const io = new Server(server, {
  transports: ['websocket'],
  pingInterval: Number(option('--ping-interval', 25000)),
  pingTimeout: Number(option('--ping-timeout', 20000)),
});

io.on('connection', (socket) => {
  let pongs = 0;
  socket.conn.on('packet', (packet) => { if (packet.type === 'pong') pongs += 1; });
  socket.on('req', (arg) => socket.emit('res', arg));
  socket.on('hb', () => socket.emit('hb', {}));
  socket.on('text', (arg) => socket.emit('text', { text: JSON.stringify(arg) }));
  socket.on('pongs', () => socket.emit('pongs', { count: pongs }));
  socket.on('bye', () => socket.disconnect(true));
});

server.listen(0, '127.0.0.1', () => console.log(server.address().port));
