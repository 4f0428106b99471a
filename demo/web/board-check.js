// The team board is an ES module that needs fetch and CSS grid. An engine without them skips
// the module, so this classic script, which every engine runs, tells the user so plainly
// instead of leaving the page blank. ES5 only.
(function () {
  'use strict';

  var missing = [];
  if (!('noModule' in document.createElement('script'))) {
    missing.push('ES modules');
  }
  if (typeof window.fetch !== 'function') {
    missing.push('fetch');
  }
  if (!(window.CSS && typeof CSS.supports === 'function' && CSS.supports('display', 'grid'))) {
    missing.push('CSS grid');
  }
  if (missing.length === 0) {
    return;
  }
  // An engine that runs modules but lacks the rest must not start the board either.
  window.tarnixEngineTooOld = true;

  var app = document.getElementById('app');
  app.className = 'notice too-old';
  app.innerHTML = '';
  var heading = document.createElement('h2');
  heading.textContent = 'This web engine is too old for the team board';
  var detail = document.createElement('p');
  detail.textContent = 'It lacks ' + missing.join(', ') + '. A client built with Qt WebEngine ' +
      'shows this page: ';
  var option = document.createElement('code');
  option.textContent = '-DTARNIX_WEB_ENGINE=webengine';
  detail.appendChild(option);
  app.appendChild(heading);
  app.appendChild(detail);
  document.title = 'Tarnix · Engine too old';

  try {
    var request = new XMLHttpRequest();
    request.open('GET', '/beacon?event=engine-too-old&missing=' +
        encodeURIComponent(missing.join(',')), true);
    request.send(null);
  } catch (e) {
    // The beacon is for the demo's logs only.
  }
})();
