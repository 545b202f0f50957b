#!/bin/sh
# Makes the test certificate authority, the server certificate it signs (for
# 127.0.0.1 and localhost) and a self-signed "untrusted" certificate. The PEM files
# are committed; run this again only to replace them. Validity: 100 years from
# 2000-01-01, so a machine clock that is off by years still accepts them.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
touch "$work/index.txt"
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = fixture
[fixture]
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = anything
unique_subject = no
copy_extensions = none
[anything]
organizationName = optional
commonName = supplied
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[server]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
[untrusted]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature,keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = IP:127.0.0.1,DNS:localhost
subjectKeyIdentifier = hash
CNF
dates="-startdate 20000101000000Z -enddate 21000101000000Z"

# make <name> <subject> <extensions> [signing CA name]: writes <name>.pem and <name>-key.pem.
make() {
  openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1-key.pem"
  openssl req -new -key "$1-key.pem" -subj "$2" -out "$work/$1.csr"
  openssl rand -hex 16 > "$work/serial"
  if [ $# -ge 4 ]; then
    openssl ca -batch -notext -config "$work/ca.cnf" $dates -extensions "$3" \
      -cert "$4.pem" -keyfile "$4-key.pem" -in "$work/$1.csr" -out "$1.pem"
  else
    openssl ca -batch -notext -config "$work/ca.cnf" $dates -extensions "$3" -selfsign \
      -keyfile "$1-key.pem" -in "$work/$1.csr" -out "$1.pem"
  fi
}

make ca "/O=Veltrane Tests/CN=Veltrane Test Certificate Authority" authority
make server "/O=Veltrane Tests/CN=localhost" server ca
make untrusted "/O=Veltrane Tests/CN=localhost" untrusted
# Nothing else is ever signed by the test authority: its key is not kept.
rm -f ca-key.pem
chmod 644 ./*.pem
