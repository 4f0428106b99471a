#pragma once

#include "support/httptestserver.h"

// Makes server play an HTTP proxy that wants the user "alice" with the password "secret": a
// request that carries them gets body, any other a 407 that asks for them.
inline void playPasswordProxy(HttpTestServer &server, const QByteArray &body,
                              const QByteArray &contentType = "text/plain")
{
    server.setHandler(
        [body, contentType](const HttpTestServer::Request &request, HttpTestServer::Response &r) {
            if (request.headers.value("proxy-authorization") ==
                "Basic " + QByteArray("alice:secret").toBase64())
                r.send(200, body, contentType);
            else
                r.send(407, "who are you?", "text/plain",
                       {{"Proxy-Authenticate", "Basic realm=\"corp\""}});
        });
}
