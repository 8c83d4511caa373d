// node draw.js WIDTH HEIGHT OPS_FILE OUT_FILE: draws a list of canvas
// operations with node-canvas and writes the pixels (getImageData: R, G, B, A,
// rows from the top) to OUT_FILE. One operation a line, tab-separated: a
// property name and its value, or a method name and its arguments.
const fs = require('fs');
const { createCanvas } = require('canvas');

const [w, h, opsFile, outFile] = process.argv.slice(2);
const ctx = createCanvas(+w, +h).getContext('2d');
for (const line of fs.readFileSync(opsFile, 'utf8').split('\n')) {
  if (!line) continue;
  const [name, ...args] = line.split('\t');
  if (typeof ctx[name] === 'function') {
    ctx[name](...args.map((a, i) => (name.endsWith('Text') && i === 0 ? a : +a)));
  } else {
    ctx[name] = name === 'lineWidth' ? +args[0] : args[0];
  }
}
fs.writeFileSync(outFile, Buffer.from(ctx.getImageData(0, 0, +w, +h).data));
