// Socket.IO peers for the network tests, over the packages of tests/peers.
// Usage: node sio_test_server.js CERT_DIR.
// Prints "READY <scripted> <0.9> <1.x> <1.x over TLS>". The TLS port's
// certificate (CERT_DIR/sio.pem, .der) is made at start from the test CA.
//
// The real servers (socket.io 0.9.19 and 1.7.4) answer on "/" and "/chat":
//   "echo" (data)   emits "echo" back with the data
//   "message"       (0.9 send) sends the text back as a message, then as json
//   "kick"          the server leaves the client's namespace
//   "hello" is emitted to every new client with {"ns": namespace}.
// Heartbeats are short (0.9: heartbeat timeout 2 s, interval 1 s; 1.x:
// pingInterval 2000, pingTimeout 3000), so a client without its own
// heartbeat is dropped within seconds.
//
// The scripted port speaks both dialects by hand, for exact frames:
//   GET /next?mode=M   the next handshake takes mode M
//   GET /log           JSON list of what every server saw, in order
//   GET /got?sid=S     the frames session S sent, one a line
// Modes: "v09", "v10" (plain sessions that echo events), "refuse" (handshake
// 404), "probe" (1.x ping and probe frames), "odd10" and "odd09" (malformed
// and unknown frames, then the event "done"), "badreply" (a 1.x reply without
// quotes or commas), "fast" (as "v10" with a pingInterval of 500).
'use strict';
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const https = require('https');
const path = require('path');
const url = require('url');
const peers = path.join(__dirname, '..', 'peers', 'node_modules');
const { WebSocketServer } = require(path.join(peers, 'ws'));
const io09 = require(path.join(peers, 'socket.io-09'));
const io1 = require(path.join(peers, 'socket.io-1'));

const certs = process.argv[2];
const log = [];
const record = (...items) => log.push(items);

// ---- real servers

function serve(ns, name, emit) {
    ns.on('connection', (socket) => {
        record(name, ns.name || '/', 'connect');
        emit(socket, 'hello', { ns: ns.name || '/' });
        socket.on('echo', (data) => {
            record(name, ns.name || '/', 'echo', data);
            emit(socket, 'echo', data);
        });
        socket.on('message', (data) => {
            record(name, ns.name || '/', 'message', data);
            socket.send(data);
            if (name === '0.9') socket.json.send({ text: data });
        });
        socket.on('kick', () => {
            record(name, ns.name || '/', 'kick');
            socket.disconnect();
        });
        socket.on('disconnect', () => record(name, ns.name || '/', 'disconnect'));
    });
}

const server09 = http.createServer();
const sio09 = io09.listen(server09, { log: false });
sio09.set('heartbeat timeout', 2);
sio09.set('heartbeat interval', 1);
sio09.set('transports', ['websocket']);
const emit09 = (socket, name, data) => socket.emit(name, data);
serve(sio09.sockets, '0.9', emit09);
serve(sio09.of('/chat'), '0.9', emit09);

function attach1(server) {
    const sio = io1(server, { pingInterval: 2000, pingTimeout: 3000 });
    const emit = (socket, name, data) => socket.emit(name, data);
    serve(sio.of('/'), '1.x', emit);
    serve(sio.of('/chat'), '1.x', emit);
}
const server1 = http.createServer();
attach1(server1);
// A certificate of its own from the test CA, so that pinning it refuses the
// HTTP test server's. The HTTP test server makes it with the others; made
// here only for a folder without it.
function makeCertificate() {
    if (fs.existsSync(path.join(certs, 'sio.der'))) return;
    const run = (...args) => execFileSync('openssl', args, { cwd: certs, stdio: 'ignore' });
    run('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-subj', '/CN=127.0.0.1',
        '-keyout', 'sio.key', '-out', 'sio.csr');
    run('x509', '-req', '-in', 'sio.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial', '-days', '2',
        '-extfile', 'server.ext', '-out', 'sio.pem');
    run('x509', '-in', 'sio.pem', '-outform', 'DER', '-out', 'sio.der');
}
makeCertificate();
const server1tls = https.createServer({
    cert: fs.readFileSync(path.join(certs, 'sio.pem')),
    key: fs.readFileSync(path.join(certs, 'sio.key')),
});
attach1(server1tls);

// ---- scripted server

const modes = [];
const got = {};
let sessions = 0;

function handshake(req, res) {
    const mode = modes.shift() || 'v10';
    const sid = mode + '-' + ++sessions;
    record('scripted', 'handshake', mode);
    if (mode === 'refuse') {
        res.writeHead(404);
        res.end('no');
        return;
    }
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    if (mode === 'v09' || mode === 'odd09') {
        res.end(sid + ':2:60:websocket');
    } else if (mode === 'badreply') {
        res.end('9:0{sid}');
    } else {
        // The probe session's frames are compared whole: no heartbeat of the
        // client's may come in between, however long a loaded machine takes.
        const pingInterval = mode === 'fast' ? 500 : mode === 'probe' ? 600000 : 2000;
        const body = JSON.stringify({ sid, upgrades: ['websocket'], pingInterval, pingTimeout: 3000 });
        res.end(String(body.length + 1) + ':0' + body);
    }
}

function scriptedHttp(req, res) {
    const parsed = url.parse(req.url, true);
    if (parsed.pathname === '/next') {
        modes.push(parsed.query.mode);
        res.end('ok');
    } else if (parsed.pathname === '/log') {
        res.writeHead(200, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(log));
    } else if (parsed.pathname === '/got') {
        res.writeHead(200, { 'Content-Type': 'text/plain' });
        res.end((got[parsed.query.sid] || []).join('\n'));
    } else if (parsed.pathname === '/socket.io/1/') {
        handshake(req, res);
    } else {
        res.writeHead(404);
        res.end();
    }
}

const odd10 = [
    '4', '42', '42[', '42["', '42["x', '40/nowhere', '42/nowhere,["ev","x"]', '43[1]', '45["bin"]', '46[1]',
    '41/nowhere', '47', '4x', '44{"message":"bad"}', '6', '9', 'x', '', '42["ev"]', '42["two","a","b"]',
    '42["done"]',
];
const odd09 = [
    '5', '5:', '5::', '5:::', '5:::{"name"', '5:::{"name":"noargs"}', '7:::boom', '3:::hi', '4:::{"a":1}',
    '8::', '9:::x', '6:::1', '', '0::/nowhere', '5:::{"name":"done","args":[]}',
];

const scripted = http.createServer(scriptedHttp);
const known = ['v09', 'v10', 'probe', 'odd10', 'odd09', 'fast'];
const probed = new Set();
const sidOf = (u) => (u.match(/sid=([^&]+)/) || u.match(/websocket\/(.+)$/) || [])[1] || '';
const wss = new WebSocketServer({
    server: scripted,
    verifyClient: (info, done) => done(known.includes(sidOf(info.req.url).split('-')[0]), 404),
});
wss.on('connection', (ws, req) => {
    const sid = sidOf(req.url);
    const mode = sid.split('-')[0];
    got[sid] = [];
    record('scripted', 'open', mode, req.url);
    ws.on('message', (data) => {
        const text = data.toString();
        record('scripted', 'got', mode, text);
        got[sid].push(text);
        if (mode === 'v10' || mode === 'odd10' || mode === 'probe' || mode === 'fast') {
            // The client answers the probe with another "5", which must
            // start no second round: a probe session answers its first only.
            if (text === '5' && !(mode === 'probe' && probed.has(sid))) {
                if (mode === 'probe') {
                    probed.add(sid);
                    ws.send('2');
                    ws.send('2probe');
                    ws.send('3probe');
                    ws.send('3');
                }
                ws.send('40');
                if (mode === 'odd10') odd10.forEach((f) => ws.send(f));
            } else if (text === '40/chat,') {
                ws.send('40/chat');
            } else if (text.startsWith('42')) {
                ws.send(text);
            }
        } else if (text === '1::/chat') {
            ws.send('1::/chat');
        } else if (text.startsWith('5:')) {
            ws.send(text);
        }
    });
    ws.on('close', (code) => record('scripted', 'close', mode, code));
    if (mode === 'v09' || mode === 'odd09') {
        ws.send('1::');
        if (mode === 'odd09') odd09.forEach((f) => ws.send(f));
    }
});

function listen(server) {
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

Promise.all([listen(scripted), listen(server09), listen(server1), listen(server1tls)]).then((ports) => {
    console.log('READY ' + ports.join(' '));
});
// socket.io 0.9 writes its forced-disconnect packet to a socket the client
// has already closed, and leaves the EPIPE unhandled on this Node: the peer
// keeps serving.
process.on('uncaughtException', (error) => record('uncaught', String(error && error.code)));
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
