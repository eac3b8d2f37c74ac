// A WebSocket server that speaks just enough Engine.IO to connect, then sends the frames given as
// arguments, one per argument, after the Socket.IO connect. Prints its port on the first line.
'use strict';
const path = require('path');
const { WebSocketServer } = require(path.join(process.env.SPADES_NODE_MODULES, 'ws'));

const frames = process.argv.slice(2);
const wss = new WebSocketServer({ host: '127.0.0.1', port: 0 });
wss.on('connection', (ws) => {
  ws.send('0{"sid":"raw","upgrades":[],"pingInterval":25000,"pingTimeout":20000,"maxPayload":1000000}');
  ws.on('message', (data) => {
    if (data.toString() !== '40') return;
    ws.send('40{"sid":"raw-sio"}');
    for (const frame of frames) ws.send(frame === '<binary>' ? Buffer.from([1, 2, 3]) : frame);
  });
});
wss.on('listening', () => console.log(wss.address().port));
