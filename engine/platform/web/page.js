// The page around the game (run before the game's module starts): the canvas, the loading
// bar, the first tap that unlocks sound, full screen on request, back mapped to the game's
// back, the game paused while the page is hidden, and saved progress on IndexedDB.
/* global Module, FS, IDBFS, addRunDependency, removeRunDependency */

var SAVED = '/saved';  // engine/platform: the saved-progress folder

Module.canvas = document.getElementById('canvas');
// The game's own flags may come in the address: index.html?args=--seed%207
Module.arguments = ['--content', '/content'].concat(
    (new URLSearchParams(location.search).get('args') || '').split(' ').filter(Boolean));

// What the page test reads: when the first frame was drawn, how many syncs finished.
var page = (window.backstreets = {
  started: performance.now(), firstFrame: 0, frames: 0, syncs: 0, syncErrors: 0, log: []
});
Module.print = function (text) { page.log.push(text); console.log(text); };
Module.printErr = function (text) { page.log.push(text); console.warn(text); };

// The page test's questions to the game (app/page_query.h), as an object.
page.query = function () {
  return Module._backstreets_page_query ? JSON.parse(UTF8ToString(Module._backstreets_page_query())) : null;
};

// The loading bar, in bytes of the packed content.
Module.setStatus = function (text) {
  var status = document.getElementById('status');
  var bar = document.querySelector('#bar > div');
  var m = /\((\d+(?:\.\d+)?)\/(\d+(?:\.\d+)?)\)/.exec(text || '');
  if (m) {
    var done = +m[1], total = +m[2];
    bar.style.width = (100 * done / Math.max(total, 1)) + '%';
    status.textContent = 'Loading ' + (done / 1e6).toFixed(1) + ' / ' + (total / 1e6).toFixed(1) + ' MB';
  } else if (text) {
    status.textContent = text;
  }
};
Module.onAbort = function (what) {
  document.getElementById('loading').style.display = 'flex';
  document.getElementById('error').textContent = 'The game stopped: ' + what;
};
Module.onRuntimeInitialized = function () {
  document.getElementById('loading').style.display = 'none';
  // The first drawn frame (for the start-up time the page test measures).
  (function watch() {
    page.frames++;
    if (!page.firstFrame) page.firstFrame = performance.now();
    requestAnimationFrame(watch);
  })();
};

// Saved progress: IndexedDB through emscripten's IDBFS. Read in before main(); written out
// after every store write (the game asks through Module.persistSavedData) and when the page
// is hidden. One sync at a time; a request during one is run after it.
var syncing = false, syncAgain = false;
Module.persistSavedData = function () {
  if (syncing) { syncAgain = true; return; }
  syncing = true;
  FS.syncfs(false, function (error) {
    syncing = false;
    if (error) { page.syncErrors++; console.warn('saving progress failed: ' + error); }
    else page.syncs++;
    if (syncAgain) { syncAgain = false; Module.persistSavedData(); }
  });
};
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir(SAVED);
  FS.mount(IDBFS, {}, SAVED);
  addRunDependency('saved-progress');
  FS.syncfs(true, function (error) {
    if (error) console.warn('reading saved progress failed: ' + error);
    removeRunDependency('saved-progress');
  });
});

// Sound starts suspended until the first touch or key: resume every audio context then.
var audioContexts = [];
['AudioContext', 'webkitAudioContext'].forEach(function (name) {
  var Original = window[name];
  if (!Original) return;
  window[name] = function (options) {
    var context = new Original(options);
    audioContexts.push(context);
    return context;
  };
  window[name].prototype = Original.prototype;
});
function unlockAudio() {
  audioContexts.forEach(function (c) { if (c.state !== 'running') c.resume(); });
}
['touchstart', 'touchend', 'pointerdown', 'keydown'].forEach(function (kind) {
  window.addEventListener(kind, unlockAudio, { capture: true, passive: true });
});

// No browser gesture takes a touch: no scrolling, zooming or pull-to-refresh.
['touchmove', 'gesturestart', 'dblclick'].forEach(function (kind) {
  document.addEventListener(kind, function (e) { e.preventDefault(); }, { passive: false });
});

// Paused while hidden (the frame loop stops) and saved then, as a phone may close the tab.
document.addEventListener('visibilitychange', function () {
  if (document.hidden) {
    if (Module.pauseMainLoop) Module.pauseMainLoop();
    Module.persistSavedData();
  } else if (Module.resumeMainLoop) {
    Module.resumeMainLoop();
  }
});
window.addEventListener('pagehide', function () { Module.persistSavedData(); });

// The back key or gesture is the game's back (Escape), and leaves the page no more.
history.pushState({ backstreets: true }, '');
window.addEventListener('popstate', function () {
  history.pushState({ backstreets: true }, '');
  ['keydown', 'keyup'].forEach(function (kind) {
    window.dispatchEvent(new KeyboardEvent(kind, { key: 'Escape', code: 'Escape', keyCode: 27, which: 27, bubbles: true }));
  });
});

// Full screen on request (a button where the browser allows it).
(function () {
  var button = document.getElementById('fullscreen');
  var root = document.documentElement;
  if (!root.requestFullscreen) return;
  button.style.display = 'block';
  button.addEventListener('click', function () {
    if (document.fullscreenElement) document.exitFullscreen();
    else root.requestFullscreen({ navigationUI: 'hide' }).catch(function () {});
  });
  document.addEventListener('fullscreenchange', function () {
    button.style.display = document.fullscreenElement ? 'none' : 'block';
  });
})();
