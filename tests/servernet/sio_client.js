// Drives the server with the reference Socket.IO client and prints what it sees, one JSON object a
// line, for the C++ test to judge. Exits 0 after the server disconnects it, 1 on anything unexpected.
//
//   node sio_client.js <node_modules dir> <port> session|encrypted|namespace [key iv]
'use strict';
const path = require('path');
const crypto = require('crypto');

const [modules, port, scenario, key, iv] = process.argv.slice(2);
const { io } = require(path.join(modules, 'socket.io-client'));
const url = `http://127.0.0.1:${port}`;

const print = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const fail = (why) => {
  print({ step: 'fail', why });
  process.exit(1);
};
setTimeout(() => fail('no result within 20 s'), 20000).unref();

const algorithm = () => `aes-${(key || '').length * 8}-cbc`;
const encrypt = (text) => {
  const c = crypto.createCipheriv(algorithm(), Buffer.from(key, 'ascii'), Buffer.from(iv, 'ascii'));
  return Buffer.concat([c.update(text, 'utf8'), c.final()]).toString('base64');
};
const decrypt = (b64) => {
  const d = crypto.createDecipheriv(algorithm(), Buffer.from(key, 'ascii'), Buffer.from(iv, 'ascii'));
  return Buffer.concat([d.update(Buffer.from(b64, 'base64')), d.final()]).toString('utf8');
};

if (scenario === 'namespace') {
  const socket = io(url + '/admin', { transports: ['websocket'], reconnection: false });
  socket.on('connect', () => fail('connected to /admin'));
  socket.on('connect_error', (e) => {
    print({ step: 'connect_error', message: e.message });
    socket.close();
    process.exit(0);
  });
} else {
  const encrypted = scenario === 'encrypted';
  const socket = io(url, { transports: ['websocket'], reconnection: false });
  const envelope = (en, data) => ({ en, did: 'node-device', token: '', data });
  const wrap = (e) => (encrypted ? { data: encrypt(JSON.stringify(e)) } : e);
  const unwrap = (payload) => (encrypted ? JSON.parse(decrypt(payload.data)) : payload);

  // The request goes out only after a few ping rounds, so a fault in either side's pings ends the
  // connection before the echo can arrive.
  let pings = 0;
  let heartbeat = false;
  const maybeRequest = () => {
    if (pings === 3 && heartbeat) socket.emit('req', wrap(envelope('echo', { text: 'h\u00e9llo \u2660', n: 42 })));
  };
  socket.io.on('ping', () => {
    pings += 1;
    print({ step: 'ping', pings });
    maybeRequest();
  });
  socket.on('connect', () => {
    print({ step: 'connect', id: socket.id });
    socket.emit('hb', {});
  });
  socket.on('hb', (...args) => {
    print({ step: 'hb', args });
    heartbeat = true;
    maybeRequest();
  });
  socket.on('res', (payload) => {
    const message = unwrap(payload);
    print({ step: 'res', keys: Object.keys(payload), message });
    if (message.en === 'echo') socket.emit('req', wrap(envelope('close', {})));
  });
  socket.on('disconnect', (reason) => {
    print({ step: 'disconnect', reason });
    process.exit(0);
  });
  socket.on('connect_error', (e) => fail('connect_error: ' + e.message));
}
