// The team board's "2023 web baseline" section: each feature is tried for real (a probe styled
// with it, or code that uses it), its cell says pass or fail, and once every answer is in, the
// whole set goes to /beacon. A classic ES5 script, so that every engine runs it and shows what
// it lacks; the one feature that needs a module, top-level await, reports from baseline-tla.js.
(function () {
  'use strict';

  var FEATURES = ['layers', 'oklch', 'color-mix', 'has', 'container-queries', 'nesting',
                  'private-members', 'top-level-await', 'array-at', 'structured-clone'];
  // A module that has not reported this long after the page's load never will.
  var MODULE_PATIENCE_MS = 3000;
  var results = {};

  function probe(id) {
    return document.getElementById('probe-' + id);
  }

  function widthOf(element) {
    return window.getComputedStyle(element).width;
  }

  function colourChanged(id) {
    return window.getComputedStyle(probe(id)).color !== 'rgb(1, 2, 3)';
  }

  function privateMembers() {
    // Compiled at run time: an engine without the syntax throws here instead of failing to
    // parse this whole script.
    var make = new Function(
        'class Counter { #count = 41; #next() { return this.#count + 1; }' +
        ' get value() { return this.#next(); } }' +
        'return new Counter().value;');
    return make() === 42;
  }

  function arrayAt() {
    return typeof Array.prototype.at === 'function' && [1, 2, 3].at(-1) === 3;
  }

  function structuredCloneWorks() {
    if (typeof window.structuredClone !== 'function') {
      return false;
    }
    var list = [1, 2];
    var original = { when: new Date(0), map: new Map([['list', list]]) };
    var copy = window.structuredClone(original);
    return copy.when instanceof Date && copy.when.getTime() === 0 &&
        copy.map.get('list') !== list && copy.map.get('list')[1] === 2;
  }

  var checks = {
    'layers': function () { return widthOf(probe('layers')) === '2px'; },
    'oklch': function () { return colourChanged('oklch'); },
    'color-mix': function () { return colourChanged('color-mix'); },
    'has': function () { return widthOf(probe('has')) === '4px'; },
    'container-queries': function () {
      return widthOf(probe('container').firstChild) === '5px';
    },
    'nesting': function () { return widthOf(probe('nesting').firstChild) === '6px'; },
    'private-members': privateMembers,
    'array-at': arrayAt,
    'structured-clone': structuredCloneWorks
  };

  function settle(feature, passed) {
    if (results.hasOwnProperty(feature)) {
      return;
    }
    results[feature] = passed ? 'pass' : 'fail';
    var cell = document.getElementById('baseline-' + feature);
    cell.className = results[feature];
    cell.getElementsByTagName('b')[0].textContent = results[feature];
    var answered = 0;
    var passes = 0;
    for (var i = 0; i < FEATURES.length; ++i) {
      if (results.hasOwnProperty(FEATURES[i])) {
        ++answered;
        passes += results[FEATURES[i]] === 'pass' ? 1 : 0;
      }
    }
    if (answered === FEATURES.length) {
      document.getElementById('baseline-heading').textContent =
          '2023 web baseline: ' + passes + ' of ' + FEATURES.length + ' pass';
      report(passes);
    }
  }

  function report(passes) {
    var query = 'event=baseline&passed=' + passes;
    for (var i = 0; i < FEATURES.length; ++i) {
      query += '&' + FEATURES[i] + '=' + results[FEATURES[i]];
    }
    try {
      var request = new XMLHttpRequest();
      request.open('GET', '/beacon?' + query, true);
      request.send(null);
    } catch (e) {
      // The beacon is for the demo's logs and its tests only.
    }
  }

  function awaitModule() {
    if (!('noModule' in document.createElement('script'))) {
      settle('top-level-await', false);
      return;
    }
    if (window.tarnixTopLevelAwait !== undefined) {
      settle('top-level-await', window.tarnixTopLevelAwait === true);
      return;
    }
    window.addEventListener('tarnix-top-level-await', function () {
      settle('top-level-await', window.tarnixTopLevelAwait === true);
    });
    // An engine that knows modules but not top-level await rejects the module as it parses it.
    window.addEventListener('error', function (event) {
      if (/\/baseline-tla\.js$/.test(event.filename || '')) {
        settle('top-level-await', false);
      }
    });
    var giveUp = function () {
      window.setTimeout(function () { settle('top-level-await', false); }, MODULE_PATIENCE_MS);
    };
    if (document.readyState === 'complete') {
      giveUp();
    } else {
      window.addEventListener('load', giveUp);
    }
  }

  for (var feature in checks) {
    if (checks.hasOwnProperty(feature)) {
      var passed = false;
      try {
        passed = checks[feature]() === true;
      } catch (e) {
        passed = false;
      }
      settle(feature, passed);
    }
  }
  awaitModule();
})();
