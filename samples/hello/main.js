// The sample game: counts frames, answers touches and pause/resume.
var ticks = 0;
var paused = false;
console.log('hello: game started');

globalThis.gameTick = function (ms) {
    ticks++;
    if (ticks === 1 || ticks % 60 === 0) console.log('hello: tick ' + ticks);
};

addEventListener('touchstart', function (t) {
    t.forEach(function (p) { console.log('hello: touch ' + p.id + ' down at ' + p.x + ',' + p.y); });
});
addEventListener('touchend', function (t) {
    t.forEach(function (p) { console.log('hello: touch ' + p.id + ' up at ' + p.x + ',' + p.y); });
});
addEventListener('pause', function () {
    paused = true;
    console.log('hello: paused after ' + ticks + ' ticks');
});
addEventListener('resume', function () {
    paused = false;
    console.log('hello: resumed');
});
addEventListener('orientationchange', function (o) {
    console.log('hello: rotation ' + o.rotation);
});
