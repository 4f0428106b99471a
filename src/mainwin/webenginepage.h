#pragma once

#include "mainwin/webpage.h"

class QWebEngineView;

// The page on Qt WebEngine: a QWebEngineView whose page runs in a renderer process of its own
// and keeps its storage in the client's persistent profile.
class WebEnginePage : public WebPage
{
    Q_OBJECT

public:
    explicit WebEnginePage(QWidget *parent);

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
    QWebEngineView *view;
    // A load is under way: started and not yet finished.
    bool loading = false;
    // stop() has reported the end of a load whose own end the engine reports later.
    bool stopReported = false;
};
