// A stand-in game server for the client's end-to-end login test: the reference Socket.IO server on
// 127.0.0.1 (port chosen by the system) that answers "GAME_LOGIN" and "hb", serves GET /ping, and drops
// every connection when it reads the line "drop" on stdin. Reports what happens as JSON lines on stdout;
// the first is {"event":"port","port":N}.
// Options: --encrypt on|off --key TEXT --iv TEXT (AES-CBC with the key's length deciding the key size).
'use strict';
const path = require('path');
const crypto = require('crypto');
const http = require('http');
const { Server } = require(path.join(process.env.SPADES_NODE_MODULES, 'socket.io'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 ? args[i + 1] : fallback;
};
const encrypt = option('--encrypt', 'off') === 'on';
const key = Buffer.from(option('--key', ''), 'ascii');
const iv = Buffer.from(option('--iv', ''), 'ascii');
const algorithm = `aes-${key.length * 8}-cbc`;
const seal = (text) => {
  const c = crypto.createCipheriv(algorithm, key, iv);
  return Buffer.concat([c.update(text, 'utf8'), c.final()]).toString('base64');
};
const open = (b64) => {
  const d = crypto.createDecipheriv(algorithm, key, iv);
  return Buffer.concat([d.update(Buffer.from(b64, 'base64')), d.final()]).toString('utf8');
};
const wrap = (message) => (encrypt ? { data: seal(JSON.stringify(message)) } : message);
const unwrap = (arg) => (encrypt ? JSON.parse(open(arg.data)) : arg);
const say = (object) => console.log(JSON.stringify(object));

const server = http.createServer((req, res) => {
  res.writeHead(req.url === '/ping' ? 200 : 404);
  res.end(req.url === '/ping' ? 'pong' : '');
});
const io = new Server(server, { transports: ['websocket'] });
let logins = 0;

io.on('connection', (socket) => {
  say({ event: 'connection' });
  socket.on('hb', () => socket.emit('hb', {}));
  socket.on('req', (arg) => {
    let envelope;
    try {
      envelope = unwrap(arg);
    } catch (e) {
      say({ event: 'unreadable', error: String(e) });
      return;
    }
    if (envelope.en !== 'GAME_LOGIN') {
      say({ event: 'request', en: envelope.en });
      return;
    }
    logins += 1;
    say({ event: 'login', count: logins, ult: envelope.data.ult, token: envelope.token, did: envelope.did });
    socket.emit('res', wrap({
      en: 'GAME_LOGIN', status: 'success', message: '', token: `tok-${logins}`,
      data: { _id: 'u-1', userName: 'guest player', chips: 5000, ult: envelope.data.ult },
    }));
  });
});

let pending = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => {
  pending += chunk;
  for (let i = pending.indexOf('\n'); i >= 0; i = pending.indexOf('\n')) {
    const line = pending.slice(0, i).trim();
    pending = pending.slice(i + 1);
    if (line === 'drop') {
      io.disconnectSockets(true);
      say({ event: 'dropped' });
    }
  }
});
process.stdin.on('end', () => process.exit(0));

server.listen(0, '127.0.0.1', () => say({ event: 'port', port: server.address().port }));
