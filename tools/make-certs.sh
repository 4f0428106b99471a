#!/usr/bin/env bash
# Makes a throwaway certificate authority and server certificates for the demo and the tests:
#   make-certs.sh DIR HOST...
# writes into DIR (made if missing, private to the user):
#   ca.pem                       the authority to trust, in a private trust store only
#   server.pem, server.key       for HOST... (names or IPv4 addresses), signed by ca.pem
#   wronghost.pem, wronghost.key signed by ca.pem for another host
#   untrusted.pem, untrusted.key for HOST..., signed by an authority nobody trusts
# The keys of the authorities are thrown away at the end, so nothing else can ever be signed
# with them. Nothing here is meant to be kept or committed.
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DIR HOST..." >&2; exit 2; }
dir=$1
shift
mkdir -p "$dir"
chmod 700 "$dir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

san=
for host in "$@"; do
  if [[ $host =~ ^[0-9]+(\.[0-9]+){3}$ ]]; then
    san+="${san:+,}IP:$host"
  else
    san+="${san:+,}DNS:$host"
  fi
done

# authority NAME SUBJECT: a self-signed authority, its key kept in the scratch directory.
authority() {
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
    -days 3 -subj "/CN=$2" -keyout "$scratch/$1.key" -out "$scratch/$1.pem" \
    -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# server NAME AUTHORITY SAN: a server certificate and its key in DIR.
server() {
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 \
    -subj "/CN=Tarnix demo server" -keyout "$dir/$1.key" -out "$scratch/$1.csr" 2>/dev/null
  printf '%s\n' "basicConstraints=critical,CA:FALSE" \
    "keyUsage=critical,digitalSignature" "extendedKeyUsage=serverAuth" \
    "subjectAltName=$3" >"$scratch/$1.ext"
  openssl x509 -req -in "$scratch/$1.csr" -CA "$scratch/$2.pem" -CAkey "$scratch/$2.key" \
    -CAcreateserial -days 2 -sha256 -extfile "$scratch/$1.ext" -out "$dir/$1.pem" 2>/dev/null
  chmod 600 "$dir/$1.key"
}

authority ca "Tarnix throwaway test CA $(date -u +%Y%m%dT%H%M%S)"
authority other "Tarnix untrusted test CA"
server server ca "$san"
server wronghost ca "DNS:wrong-host.invalid"
server untrusted other "$san"
cp "$scratch/ca.pem" "$dir/ca.pem"
