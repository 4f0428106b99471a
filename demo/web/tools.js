// Demo tools page: what a web application does beyond showing pages. Every outcome is shown
// on the page and reported to /beacon?event=..., so the request log tells what happened.
// ES5 only: the client may embed an older WebKit.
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
    try {
      var request = new XMLHttpRequest();
      request.open('GET', target, true);
      request.send(null);
    } catch (e) {
      // The log on the page still shows it.
    }
  }
  window.tarnixReport = report;

  function on(id, handler) {
    byId(id).addEventListener('click', handler, false);
  }

  on('popup', function () {
    var popup = window.open('/popup.html', 'tarnix-popup');
    report('popup-opened', { window: popup ? 'yes' : 'null' });
  });

  on('open-other', function () {
    var other = window.open('http://127.0.0.2/?from=window.open');
    report('other-opened', { window: other ? 'yes' : 'null' });
  });

  on('alert', function () {
    window.alert('<b>Saved</b> & sent to the printer.');
    report('alert', { closed: 1 });
  });

  on('confirm', function () {
    report('confirm', { result: window.confirm('Delete order <i>4711</i>?') });
  });

  on('prompt', function () {
    var answer = window.prompt('Order number?', '4711');
    report('prompt', { result: answer === null ? 'null' : answer });
  });

  on('notify', function () {
    if (typeof Notification === 'undefined') {
      report('notification', { supported: 'no' });
      return;
    }
    Notification.requestPermission(function (permission) {
      report('permission', { result: permission });
      if (permission !== 'granted') {
        return;
      }
      var note = new Notification('Order 4711', { body: 'Ready for pick-up' });
      note.onshow = function () { report('notification-shown', {}); };
      note.onclick = function () { report('notification-clicked', {}); };
    });
  });

  // "name:size" of each file, as the page received them.
  function describe(files) {
    var list = [];
    for (var i = 0; i < files.length; i++) {
      list.push(files[i].name + ':' + files[i].size);
    }
    return list.join(',');
  }

  function reportChosen(id) {
    byId(id).addEventListener('change', function () {
      report('files-chosen', { input: id, files: describe(byId(id).files) });
    }, false);
  }
  reportChosen('file');
  reportChosen('files');

  var drop = byId('drop');
  var dragOver = false;
  drop.addEventListener('dragover', function (event) {
    event.preventDefault();
    if (!dragOver) {
      dragOver = true;
      report('files-dragged-over', {});
    }
  }, false);
  drop.addEventListener('drop', function (event) {
    event.preventDefault();
    dragOver = false;
    report('files-dropped', { files: describe(event.dataTransfer.files) });
  }, false);

  // The pop-up writes here through window.opener.
  window.tarnixFromPopup = function (text) {
    report('message-from-popup', { text: text });
  };

  // Shared with the pop-up, which reports whether it sees them.
  document.cookie = 'tarnix_tools=cookie-ok; path=/';
  try {
    window.localStorage.setItem('tarnix.demo.tools', 'storage-ok');
  } catch (e) {
    // Reported by the pop-up as missing.
  }
  window.addEventListener('load', function () { report('tools-loaded', {}); }, false);
})();
