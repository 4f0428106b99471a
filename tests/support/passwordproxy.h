#pragma once

#include "support/httptestserver.h"

// Makes server play an HTTP proxy that wants the user "alice" with the password "secret", or
// "张伟" with "密码" sent as UTF-8, as browsers send them: a request that carries either gets
// body, any other a 407 that asks for them. Addresses with "/utf8" in them want 张伟 only.
inline void playPasswordProxy(HttpTestServer &server, const QByteArray &body,
                              const QByteArray &contentType = "text/plain")
{
    server.setHandler([body, contentType](const HttpTestServer::Request &request,
                                          HttpTestServer::Response &r) {
        const QByteArray given = request.headers.value("proxy-authorization");
        const bool alice = given == "Basic " + QByteArray("alice:secret").toBase64();
        const bool zhang = given == "Basic " + QString::fromUtf8("张伟:密码").toUtf8().toBase64();
        if (zhang || (alice && !request.target.contains("/utf8")))
            r.send(200, body, contentType);
        else
            r.send(407, "who are you?", "text/plain",
                   {{"Proxy-Authenticate", "Basic realm=\"corp\""}});
    });
}
