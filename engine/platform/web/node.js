// The headless WebAssembly build under node (pre-js): the game sees the process's
// environment, as the native build does (emscripten gives a made-up one otherwise).
/* global Module, ENV */
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  Object.assign(ENV, process.env);
});
