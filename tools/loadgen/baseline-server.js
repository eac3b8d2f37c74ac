// The transport baseline: the reference socket.io@4 server on 127.0.0.1, WebSocket only, answering the
// game's "req" event the way spades-loadgen's echo mode expects, and nothing more.
//
//   node baseline-server.js [--port 0] [--broadcast] [--modules <node_modules dir>]
//
// A "GAME_LOGIN" request is answered to its sender with a token and an account id. Every other request
// is answered with {en, status: "success", message: "", data: <the request's data>}: to the sender alone,
// or with --broadcast to the sender's room, where each four connections in order of arrival share a room
// (a table of four). The first line on stdout is "listening on 127.0.0.1:<port>".
'use strict';

const path = require('path');
const crypto = require('crypto');

function parseArgs(argv) {
  const options = { port: 0, broadcast: false, modules: path.join(__dirname, '..', '..', 'tests', 'node', 'node_modules') };
  for (let i = 0; i < argv.length; ++i) {
    const arg = argv[i];
    if (arg === '--broadcast') options.broadcast = true;
    else if (arg === '--port' && i + 1 < argv.length) options.port = Number(argv[++i]);
    else if (arg === '--modules' && i + 1 < argv.length) options.modules = argv[++i];
    else {
      process.stderr.write(`baseline-server: unknown argument ${arg}\n`);
      process.exit(2);
    }
  }
  if (!Number.isInteger(options.port) || options.port < 0 || options.port > 65535) {
    process.stderr.write('baseline-server: --port must be 0..65535\n');
    process.exit(2);
  }
  return options;
}

const options = parseArgs(process.argv.slice(2));
const { createServer } = require('http');
const { Server } = require(path.join(options.modules, 'socket.io'));

const httpServer = createServer();
const io = new Server(httpServer, { transports: ['websocket'], serveClient: false, perMessageDeflate: false });

let arrivals = 0;
io.on('connection', (socket) => {
  const room = `table-${Math.floor(arrivals / 4)}`;
  arrivals += 1;
  if (options.broadcast) socket.join(room);
  socket.on('req', (envelope) => {
    if (envelope === null || typeof envelope !== 'object' || typeof envelope.en !== 'string') return;
    if (envelope.en === 'GAME_LOGIN') {
      socket.emit('res', {
        en: 'GAME_LOGIN', status: 'success', message: '',
        data: { _id: crypto.randomBytes(12).toString('hex'), tbid: '' },
        token: crypto.randomBytes(32).toString('hex'),
      });
      return;
    }
    const answer = { en: envelope.en, status: 'success', message: '', data: envelope.data === undefined ? {} : envelope.data };
    if (options.broadcast) io.to(room).emit('res', answer);
    else socket.emit('res', answer);
  });
});

httpServer.listen(options.port, '127.0.0.1', () => {
  process.stdout.write(`listening on 127.0.0.1:${httpServer.address().port}\n`);
});

for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, () => {
    io.close();
    process.exit(0);
  });
}
