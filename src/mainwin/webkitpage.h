/*
 * Declares the QtWebKit variant of WebPage: it owns one QWebView, passes each call straight to it
 * and re-emits the view's load, title and url signals as its own.
 */
#pragma once

#include "mainwin/webpage.h"

class QWebView;

// The page on QtWebKit: a QWebView, run on the GUI thread.
class WebKitPage : public WebPage
{
    Q_OBJECT

public:
    explicit WebKitPage(QWidget *parent);

    void load(const QUrl &url) override;
    void setHtml(const QString &html, const QUrl &baseUrl = QUrl()) override;
    void stop() override;
    QUrl url() const override;
    QString title() const override;
    void runJavaScript(const QString &script,
                       const std::function<void(const QVariant &)> &done = {}) override;
    void sendKey(QKeyEvent *event) override;
    QWidget *inputWidget() const override;

public slots:
    void reload() override;

private:
    // Made in the constructor as a child of this page and handed to setView.
    QWebView *view;
};
