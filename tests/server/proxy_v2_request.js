// One HTTP request behind a hand-written PROXY protocol v2 header, as a balancer (or an
// impostor) would send it; prints the answer's status line and body, or "closed" when the
// server hung up without one.
//   node proxy_v2_request.js FROM_ADDRESS PORT SOURCE PATH [HEADER_KIND]
// HEADER_KIND: ipv4 (default), ipv6-mapped, local, version3, truncated-length, huge-length.
'use strict';
const net = require('node:net');
const [from, port, source, path, kind = 'ipv4'] = process.argv.slice(2);

const signature = Buffer.from([0x0d, 0x0a, 0x0d, 0x0a, 0x00, 0x0d, 0x0a, 0x51, 0x55, 0x49, 0x54, 0x0a]);
function header() {
  const v4 = (a) => Buffer.from(a.split('.').map(Number));
  const ports = Buffer.from([0xc3, 0x50, 0x0b, 0xb8]);   // 50000 -> 3000
  let verCmd = 0x21, fam = 0x11, body = Buffer.concat([v4(source), v4('127.0.0.1'), ports]);
  if (kind === 'ipv6-mapped') {
    fam = 0x21;
    const mapped = (a) => Buffer.concat([Buffer.alloc(10), Buffer.from([0xff, 0xff]), v4(a)]);
    body = Buffer.concat([mapped(source), mapped('127.0.0.1'), ports]);
  }
  if (kind === 'local') verCmd = 0x20;
  if (kind === 'version3') verCmd = 0x31;
  let length = body.length;
  if (kind === 'truncated-length') length = 4;        // too short for the addresses it names
  if (kind === 'huge-length') length = 0xffff;
  const len = Buffer.from([length >> 8, length & 0xff]);
  if (kind === 'huge-length') return Buffer.concat([signature, Buffer.from([verCmd, fam]), len]);
  if (kind === 'truncated-length') return Buffer.concat([signature, Buffer.from([verCmd, fam]), len, body.subarray(0, 4)]);
  return Buffer.concat([signature, Buffer.from([verCmd, fam]), len, body]);
}

const socket = net.connect({ host: '127.0.0.1', port: Number(port), localAddress: from });
let answer = '';
socket.on('connect', () => {
  socket.write(header());
  socket.write(`GET ${path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
});
socket.on('data', (d) => { answer += d; });
socket.on('error', () => {});
socket.on('close', () => {
  if (!answer) return console.log('closed');
  const [head, body = ''] = answer.split('\r\n\r\n');
  console.log(head.split('\r\n')[0] + '\n' + body);
});
setTimeout(() => { console.log(answer ? answer : 'no answer in 5 s'); process.exit(1); }, 5000).unref();
