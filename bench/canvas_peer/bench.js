// node bench.js [N]: operations per second on a 512 x 512 canvas, the same
// ones bench_canvas measures; getImageData stands in for the delivery.
const { createCanvas } = require('canvas');
const N = +process.argv[2] || 2000;
const ctx = createCanvas(512, 512).getContext('2d');
ctx.font = '30px sans-serif';
const colours = ['#e33', '#3e3', '#33e', 'rgba(255,255,0,0.5)'];
const rate = (n, f) => {
  const runs = [];
  for (let r = 0; r < 5; r++) {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) f(i);
    runs.push(performance.now() - t0);
  }
  return ((n * 1e3) / runs.sort((a, b) => a - b)[2]).toFixed(0);
};
const fill = (i) => {
  ctx.fillStyle = colours[i & 3];
  ctx.fillRect((i * 37) % 480, (i * 91) % 480, 32, 32);
};
console.log(`peer fillRect/s=${rate(N * 10, fill)}`);
console.log(`peer fillRect+getImageData/s=${rate(N / 4, (i) => { fill(i); ctx.getImageData(0, 0, 512, 512); })}`);
console.log(`peer fillText/s=${rate(N, (i) => { ctx.fillStyle = colours[i & 3]; ctx.fillText('twenty characters!!!', (i * 53) % 300, 30 + ((i * 29) % 470)); })}`);
ctx.textDrawingMode = 'glyph';
console.log(`peer fillText(glyph mode)/s=${rate(N * 4, (i) => { ctx.fillStyle = colours[i & 3]; ctx.fillText('twenty characters!!!', (i * 53) % 300, 30 + ((i * 29) % 470)); })}`);
console.log(`peer clearRect/s=${rate(N * 10, () => ctx.clearRect(0, 0, 512, 512))}`);
