// Demo login page of the Tarnix web application. ES5 only: the client embeds an older WebKit.
(function () {
  'use strict';

  var STORAGE_KEY = 'tarnix.demo.lastUser';

  function byId(id) {
    return document.getElementById(id);
  }

  function setVisible(element, visible) {
    if (visible) {
      element.removeAttribute('hidden');
    } else {
      element.setAttribute('hidden', '');
    }
  }

  // Web storage may be switched off or full; the page then simply forgets the name.
  function readLastUser() {
    try {
      return window.localStorage.getItem(STORAGE_KEY) || '';
    } catch (e) {
      return '';
    }
  }

  function writeLastUser(name) {
    try {
      window.localStorage.setItem(STORAGE_KEY, name);
    } catch (e) {
      // Nothing to do: the sign-in itself does not depend on it.
    }
  }

  // The client opens the page at #/login/<its version>.
  function routeVersion() {
    var match = /^#\/login\/([^\/?#]+)$/.exec(window.location.hash);
    if (!match) {
      return '';
    }
    try {
      return decodeURIComponent(match[1]);
    } catch (e) {
      return match[1];
    }
  }

  function showVersion() {
    var version = routeVersion();
    byId('client-version').textContent = version ? 'Client version ' + version
                                                  : 'Client version unknown';
  }

  function showWelcome(name) {
    var welcome = byId('welcome');
    welcome.textContent = name ? 'Welcome back, ' + name + '.' : '';
    setVisible(welcome, !!name);
  }

  function showStatus(text, kind) {
    var status = byId('status');
    status.textContent = text;
    status.className = 'status ' + kind;
    setVisible(status, true);
  }

  // Tells the backend that the page loaded, at which address (fragment included) and, when
  // web storage remembers one, for which user name.
  function beacon(target) {
    try {
      var request = new XMLHttpRequest();
      request.open('GET', target, true);
      request.send(null);
    } catch (e) {
      // The beacon is for the demo's logs only.
    }
  }

  function sendBeacon() {
    var target = '/beacon?loc=' + encodeURIComponent(window.location.href);
    var lastUser = readLastUser();
    if (lastUser) {
      target += '&user=' + encodeURIComponent(lastUser);
    }
    beacon(target);
  }

  function onSubmit(event) {
    event.preventDefault();
    var user = byId('user');
    var password = byId('password');
    var name = user.value.trim();
    user.className = name ? '' : 'invalid';
    password.className = password.value ? '' : 'invalid';
    if (!name || !password.value) {
      showStatus('Please enter your user name and password.', 'error');
      (name ? password : user).focus();
      return;
    }
    writeLastUser(name);
    // Sent once the name is in web storage, so that the log shows when it was written.
    beacon('/beacon?event=signed-in&user=' + encodeURIComponent(readLastUser()));
    password.value = '';
    showWelcome(name);
    showStatus('demo: signed in as ' + name, 'ok');
  }

  function init() {
    var lastUser = readLastUser();
    showVersion();
    showWelcome(lastUser);
    byId('user').value = lastUser;
    byId('login').addEventListener('submit', onSubmit, false);
    (lastUser ? byId('password') : byId('user')).focus();
  }

  window.addEventListener('hashchange', showVersion, false);
  window.addEventListener('load', sendBeacon, false);
  init();
})();
