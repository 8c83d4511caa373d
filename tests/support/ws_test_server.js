// WebSocket peer for the network tests, over the `ws` package of tests/peers.
// Usage: node ws_test_server.js CERT_DIR. Prints "READY <port> <tls port>".
//   /echo...     every message back as it came (text or binary)
//   /hello       sends {"path", "protocols"} as text on open, then echoes
//   /nul         sends "ab\0cd" as text
//   /fragments   sends "hello world" in three fragments, then bytes 1 2 3 in two
//   /big/N       sends N bytes of binary
//   /bye         closes at once with 4000 "bye"
//   /refuse      refuses the handshake with 404
//   /flood/N/SIZE[?...]  sends N texts "<i>" padded with "." to SIZE characters, as fast as the
//                socket takes them; N 0: until the client closes
// HTTP GET /closes: JSON list of [path, code, reason] of closes seen so far.
// HTTP GET /floods: JSON of each flood by path: {sent, total, idleMs} (idleMs: since the last send).
'use strict';
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const { WebSocketServer } = require(path.join(__dirname, '..', 'peers', 'node_modules', 'ws'));

const certs = process.argv[2];
const closes = [];
const floods = {};

// Sends while the socket keeps up; waits a little when it does not.
function flood(ws, url) {
    const [total, size] = url.split('?')[0].split('/').slice(2).map(Number);
    const state = (floods[url] = { sent: 0, total, last: Date.now() });
    const pump = () => {
        if (ws.readyState !== ws.OPEN) return;
        const more = () => total === 0 || state.sent < total;
        // A few hundred per turn: once the client is gone, writes to the dead
        // socket buffer nothing until the loop yields and sees the close.
        let n = 0;
        for (; n < 500 && more() && ws.readyState === ws.OPEN && ws.bufferedAmount < 65536; n++) {
            ws.send(String(state.sent).padEnd(size, '.'));
            state.sent++;
            state.last = Date.now();
        }
        if (more()) n === 500 ? setImmediate(pump) : setTimeout(pump, 2);
    };
    pump();
}

function handler(req, res) {
    if (req.url === '/floods') {
        const now = Date.now();
        const out = {};
        for (const [url, f] of Object.entries(floods)) out[url] = { sent: f.sent, total: f.total, idleMs: now - f.last };
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(out));
        return;
    }
    if (req.url === '/closes') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(closes));
        return;
    }
    res.writeHead(404);
    res.end();
}

function attach(server) {
    const wss = new WebSocketServer({
        server,
        verifyClient: (info, done) => (info.req.url === '/refuse' ? done(false, 404) : done(true)),
    });
    wss.on('connection', (ws, req) => {
        const url = req.url;
        ws.on('close', (code, reason) => closes.push([url, code, reason.toString()]));
        ws.on('message', (data, isBinary) => {
            if (url.startsWith('/echo') || url === '/hello') ws.send(data, { binary: isBinary });
        });
        if (url === '/hello') {
            ws.send(JSON.stringify({ path: url, protocols: req.headers['sec-websocket-protocol'] || '' }));
        } else if (url === '/nul') {
            ws.send('ab\0cd');
        } else if (url === '/fragments') {
            ws.send('hel', { fin: false });
            ws.send('lo wor', { fin: false });
            ws.send('ld', { fin: true });
            ws.send(Buffer.from([1, 2]), { binary: true, fin: false });
            ws.send(Buffer.from([3]), { binary: true, fin: true });
        } else if (url.startsWith('/big/')) {
            ws.send(Buffer.alloc(Number(url.slice(5)), 7), { binary: true });
        } else if (url.startsWith('/flood/')) {
            flood(ws, url);
        } else if (url === '/bye') {
            ws.close(4000, 'bye');
        }
    });
}

const plain = http.createServer(handler);
const secure = https.createServer(
    { cert: fs.readFileSync(path.join(certs, 'server.pem')), key: fs.readFileSync(path.join(certs, 'server.key')) },
    handler
);
attach(plain);
attach(secure);
plain.listen(0, '127.0.0.1', () => {
    secure.listen(0, '127.0.0.1', () => {
        console.log('READY ' + plain.address().port + ' ' + secure.address().port);
    });
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
