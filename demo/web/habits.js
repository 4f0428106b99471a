// Demo page of the everyday habits: copying, reading the clipboard, camera, microphone,
// location and a page's own context menu. Every outcome is shown on the page and reported to
// /beacon?event=..., so the request log tells what happened. ES5 only: the client may embed an
// older WebKit.
(function () {
  'use strict';

  function byId(id) {
    return document.getElementById(id);
  }

  function report(event, fields) {
    var target = '/beacon?event=' + encodeURIComponent(event);
    var line = event;
    for (var name in fields) {
      if (Object.prototype.hasOwnProperty.call(fields, name)) {
        target += '&' + name + '=' + encodeURIComponent(String(fields[name]));
        line += ' ' + name + '=' + fields[name];
      }
    }
    byId('log').textContent = line + '\n' + byId('log').textContent;
    var request = new XMLHttpRequest();
    request.open('GET', target, true);
    request.send(null);
  }

  function failure(error) {
    return (error && (error.name || error.message)) || String(error);
  }

  byId('copy').addEventListener('click', function () {
    if (!navigator.clipboard || !navigator.clipboard.writeText) {
      report('clipboard-write', { result: 'missing' });
      return;
    }
    navigator.clipboard.writeText('tarnix-copied').then(function () {
      report('clipboard-write', { result: 'ok' });
    }, function (error) {
      report('clipboard-write', { result: failure(error) });
    });
  });

  byId('exec-copy').addEventListener('click', function () {
    var field = byId('field');
    field.value = 'tarnix-exec';
    field.select();
    var copied = false;
    try { copied = document.execCommand('copy'); } catch (e) { copied = false; }
    report('exec-copy', { result: copied });
  });

  byId('read').addEventListener('click', function () {
    if (!navigator.clipboard || !navigator.clipboard.readText) {
      report('clipboard-read', { result: 'missing' });
      return;
    }
    navigator.clipboard.readText().then(function (text) {
      report('clipboard-read', { result: 'ok', text: text });
    }, function (error) {
      report('clipboard-read', { result: failure(error) });
    });
  });

  function media(kind, constraints) {
    var started = Date.now();
    if (!navigator.mediaDevices || !navigator.mediaDevices.getUserMedia) {
      report(kind, { result: 'missing' });
      return;
    }
    navigator.mediaDevices.getUserMedia(constraints).then(function (stream) {
      var tracks = stream.getTracks();
      for (var i = 0; i < tracks.length; i++) tracks[i].stop();
      report(kind, { result: 'ok', tracks: tracks.length });
    }, function (error) {
      report(kind, { result: failure(error), ms: Date.now() - started });
    });
  }
  byId('camera').addEventListener('click', function () { media('camera', { video: true }); });
  byId('microphone').addEventListener('click', function () { media('microphone', { audio: true }); });

  byId('location').addEventListener('click', function () {
    if (!navigator.geolocation) {
      report('location', { result: 'missing' });
      return;
    }
    navigator.geolocation.getCurrentPosition(function () {
      report('location', { result: 'ok' });
    }, function (error) {
      // 1 is a refusal; 2 and 3 mean the permission was given but no position came.
      report('location', { result: error.code === 1 ? 'denied' : 'allowed', code: error.code });
    }, { timeout: 5000 });
  });

  byId('own-menu').addEventListener('contextmenu', function (event) {
    event.preventDefault();
    report('own-menu', {});
  });

  // Escape reaches the page only when nothing of the client's took it.
  document.addEventListener('keydown', function (event) {
    if (event.keyCode === 27) report('key', { key: 'Escape' });
  });

  report('habits-loaded', {});
}());
