// A small HTTP(S) server for the HTTP client's tests. Prints its port on the first line.
//   GET /text          200 "hello"           GET /status/<n>  status n
//   POST /echo         200 {"method","contentType","body" (Base64)} of the request
//   GET /big?n=<bytes> n bytes of "x"        GET /slow        never answers
//   GET /redirect?to=<url>  302 to that address      GET /hops/<n>  n redirects in a row, then /text
// Options: --cert FILE --key FILE (HTTPS when both are given).
'use strict';
const fs = require('fs');
const args = process.argv.slice(2);
const option = (name) => { const i = args.indexOf(name); return i >= 0 ? args[i + 1] : undefined; };
const cert = option('--cert');
const key = option('--key');

const handler = (req, res) => {
  const url = new URL(req.url, 'http://localhost');
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    if (url.pathname === '/text') return res.end('hello');
    if (url.pathname.startsWith('/status/')) { res.statusCode = Number(url.pathname.slice(8)); return res.end('status'); }
    if (url.pathname === '/echo') {
      res.setHeader('Content-Type', 'application/json');
      return res.end(JSON.stringify({ method: req.method, contentType: req.headers['content-type'] || '',
                                      body: Buffer.concat(chunks).toString('base64') }));
    }
    if (url.pathname === '/big') return res.end('x'.repeat(Number(url.searchParams.get('n'))));
    if (url.pathname === '/slow') return;   // keeps the request open
    if (url.pathname === '/redirect') { res.statusCode = 302; res.setHeader('Location', url.searchParams.get('to')); return res.end(); }
    if (url.pathname.startsWith('/hops/')) {
      const n = Number(url.pathname.slice(6));
      res.statusCode = 302;
      res.setHeader('Location', n > 1 ? `/hops/${n - 1}` : '/text');
      return res.end();
    }
    res.statusCode = 404;
    res.end('not found');
  });
};

const server = cert ? require('https').createServer({ cert: fs.readFileSync(cert), key: fs.readFileSync(key) }, handler)
                    : require('http').createServer(handler);
server.listen(0, '127.0.0.1', () => console.log(server.address().port));
