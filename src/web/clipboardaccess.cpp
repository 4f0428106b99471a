/*
 * Gives pages a browser-style navigator.clipboard on either engine. An injected script makes
 * readText call prompt() with a fixed mark. The engine code spots that prompt through
 * isReadRequest, and read() answers it through the current Browsing's Permissions. The mark in the
 * script and ReadMark must match character for character, or read requests show up as ordinary
 * prompts.
 */
#include "web/clipboardaccess.h"

#include "web/browsing.h"
#include "web/permissions.h"

#include <QApplication>
#include <QClipboard>
#include <QUrl>

namespace
{
// Starts with a control character, which no prompt text of a real page starts with.
const QString ReadMark = QChar(1) + QStringLiteral("tarnix:clipboard-read");
} // namespace

// readText is replaced even where the engine has one, so every read passes the client's
// permission; writeText is added only where missing. A refused prompt (null) rejects with
// NotAllowedError, or with a plain Error where DOMException cannot be constructed.
QString ClipboardAccess::pageScript()
{
    // Written for QtWebKit's older script engine too: no arrow functions, no classes.
    return QStringLiteral(R"JS((function () {
  var mark = '\u0001tarnix:clipboard-read';
  var refused = function (what) {
    try { return new DOMException(what, 'NotAllowedError'); } catch (e) { return new Error(what); }
  };
  var clip = navigator.clipboard;
  if (!clip) {
    clip = {};
    Object.defineProperty(navigator, 'clipboard', { value: clip, configurable: true });
  }
  clip.readText = function () {
    return new Promise(function (resolve, reject) {
      var text = window.prompt(mark, '');
      if (text === null) reject(refused('Read permission denied.'));
      else resolve(text);
    });
  };
  if (!clip.writeText) {
    clip.writeText = function (text) {
      return new Promise(function (resolve, reject) {
        var area = document.createElement('textarea');
        var focused = document.activeElement;
        area.value = String(text);
        area.style.position = 'fixed';
        area.style.opacity = '0';
        (document.body || document.documentElement).appendChild(area);
        area.select();
        var copied = false;
        try { copied = document.execCommand('copy'); } catch (e) {}
        area.parentNode.removeChild(area);
        if (focused && focused.focus) focused.focus();
        if (copied) resolve();
        else reject(refused('Write permission denied.'));
      });
    };
  }
})();)JS");
}

bool ClipboardAccess::isReadRequest(const QString &message)
{
    // The comparison is exact, so a prompt with any extra text is not taken for a read request.
    return message == ReadMark;
}

bool ClipboardAccess::read(QWidget *window, const QUrl &origin, QString *text)
{
    Browsing *browsing = Browsing::current();
    // Without a Browsing, as with pages built in some tests, every read is refused.
    if (!browsing || !browsing->permissions()->decide(window, origin, Permissions::ClipboardRead))
        return false;
    // A null text pointer still asks for permission but receives nothing.
    if (text)
        *text = QApplication::clipboard()->text();
    return true;
}
