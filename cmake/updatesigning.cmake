# A Release build starts whatever installer the version reply names. Over plain http anyone on
# the network path can write that reply, so such a build checks installer signatures, or its
# builder says explicitly that it need not.
option(TARNIX_ALLOW_UNSIGNED_UPDATES
       "Allow a Release build that starts unsigned installers fetched over plain http" OFF)

if(DEFINED TARNIX_URL_SCHEME)
  set(_tarnix_scheme "${TARNIX_URL_SCHEME}")
else()
  set(_tarnix_scheme "http")
endif()
string(TOUPPER "${CMAKE_BUILD_TYPE}" _tarnix_build_type)
string(STRIP "${TARNIX_UPDATE_PUBLIC_KEY}" _tarnix_update_key)

if(_tarnix_build_type MATCHES "^(RELEASE|MINSIZEREL)$" AND _tarnix_update_key STREQUAL ""
   AND _tarnix_scheme STREQUAL "http" AND NOT TARNIX_ALLOW_UNSIGNED_UPDATES)
  message(FATAL_ERROR
    "This ${CMAKE_BUILD_TYPE} build would start any installer a plain-http version reply names, "
    "unsigned, so anyone on the network path could run a program on every client. Either:\n"
    "  - set the update key: -DTARNIX_UPDATE_PUBLIC_KEY=\"$(cat keys/update.pub)\", with a key "
    "pair made by the signing tool (tools/signing: tarnix-sign keygen keys); or\n"
    "  - accept unsigned updates: -DTARNIX_ALLOW_UNSIGNED_UPDATES=ON")
endif()
