#!/bin/sh
# Runs a command inside network and mount namespaces of its own in which the application's
# fixed hosts (the catalogue services and the firmware hosts) are 127.0.0.1 and the system's
# trust store holds only a test authority made for the run, so the real application talks
# to a local server as it would to those hosts. The command finds in the folder named by
# VELTRANE_FIXED_HOSTS the server's certificate and key ("server.pem", "server-key.pem",
# valid for every one of those hosts and 127.0.0.1) and the authority ("ca.pem"); nothing
# leaves the machine (the namespace has only its loopback). Without root, unshare, ip or
# openssl the command runs as it is, without VELTRANE_FIXED_HOSTS, and skips what needs it.
set -eu
hosts="api.ipsw.me api.appledb.dev updates.cdn-apple.com secure-appldnld.apple.com appldnld.apple.com updates-http.cdn-apple.com"

if [ "${1:-}" = "--inside" ]; then
  folder="$2"
  shift 2
  ip link set lo up
  mount --bind "$folder/hosts" /etc/hosts
  mount --bind "$folder/trust" /etc/ssl/certs
  unset DBUS_SESSION_BUS_ADDRESS http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY || true
  export VELTRANE_FIXED_HOSTS="$folder"
  exec "$@"
fi

if [ "$(id -u)" != 0 ] || ! command -v ip >/dev/null 2>&1 || ! command -v openssl >/dev/null 2>&1 \
  || ! unshare --net --mount true 2>/dev/null; then
  exec "$@"
fi

folder="$(mktemp -d "${TMPDIR:-/tmp}/fixed-hosts.XXXXXX")"
trap 'rm -rf "$folder"' EXIT
names=""
for host in $hosts; do names="${names}DNS:$host,"; done
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=fixed hosts test authority" \
  -keyout "$folder/ca-key.pem" -out "$folder/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=updates.cdn-apple.com" \
  -keyout "$folder/server-key.pem" -out "$folder/server.csr" 2>/dev/null
printf 'subjectAltName=%sIP:127.0.0.1\nextendedKeyUsage=serverAuth\nbasicConstraints=critical,CA:FALSE\n' "$names" \
  >"$folder/server.ext"
openssl x509 -req -in "$folder/server.csr" -CA "$folder/ca.pem" -CAkey "$folder/ca-key.pem" -CAcreateserial \
  -days 2 -extfile "$folder/server.ext" -out "$folder/server.pem" 2>/dev/null
mkdir -p "$folder/trust"
# Both ways a TLS library finds its authorities: the bundle file and the hashed folder.
cp "$folder/ca.pem" "$folder/trust/ca-certificates.crt"
cp "$folder/ca.pem" "$folder/trust/$(openssl x509 -hash -noout -in "$folder/ca.pem").0"
printf '127.0.0.1 localhost %s\n::1 localhost\n' "$hosts" >"$folder/hosts"
chmod -R a+rX "$folder"

status=0
unshare --net --mount sh "$0" --inside "$folder" "$@" || status=$?
exit "$status"
