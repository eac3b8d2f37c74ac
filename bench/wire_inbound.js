// The Node baseline of the inbound pipeline: for each frame of a file (one per line), as many times as
// fit in the given seconds: parse the Socket.IO event, Base64-decode and AES-CBC-decrypt its "data",
// JSON.parse the message and look its handler up by "en". Prints one JSON object: frame index -> msgs/s.
// Usage: node wire_inbound.js FRAMES_FILE KEY IV SECONDS
'use strict';
const crypto = require('crypto');
const fs = require('fs');
const [file, key, iv, seconds] = process.argv.slice(2);
const frames = fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.length > 0);
const algorithm = `aes-${Buffer.byteLength(key) * 8}-cbc`;
const handlers = new Map([['GT', () => 1], ['SDC', () => 2], ['res', () => 3]]);

function inbound(frame) {
  if (frame[0] !== '4' || frame[1] !== '2') throw new Error('not an event');
  const packet = JSON.parse(frame.slice(2));
  const data = String(packet[1].data).replace(/^"+|"+$/g, '');
  const decipher = crypto.createDecipheriv(algorithm, key, iv);
  const text = Buffer.concat([decipher.update(Buffer.from(data, 'base64')), decipher.final()]).toString('utf8');
  const message = JSON.parse(text);
  const handler = handlers.get(message.en);
  return handler ? handler(message) : 0;
}

const rates = {};
frames.forEach((frame, index) => {
  for (let i = 0; i < 2000; i += 1) inbound(frame);   // warm-up: let the JIT settle
  const budget = Number(seconds) * 1e9;
  const start = process.hrtime.bigint();
  let count = 0;
  let sink = 0;
  while (Number(process.hrtime.bigint() - start) < budget) {
    for (let i = 0; i < 200; i += 1) sink += inbound(frame);
    count += 200;
  }
  const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  rates[index] = count / elapsed;
  if (sink < 0) console.error(sink);
});
console.log(JSON.stringify(rates));
