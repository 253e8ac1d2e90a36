#!/bin/sh
# Makes the certificates the TLS tests use, with the openssl command, in DIR:
#   ca.crt ca.key            an authority
#   server.crt server.key    the exporter's, for 127.0.0.1 and localhost
#   client.crt client.key    a client's, from that authority
#   stranger.crt stranger.key  a client's that signs itself
#   encrypted.key            server.key under the passphrase "secret"
# Elliptic-curve keys, which take no time to make. Valid for two days.
# Usage: make_test_certificates.sh DIR [OPENSSL]
set -eu
dir=$1
openssl=${2:-openssl}
cd "$dir"

key() { "$openssl" genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

key ca.key
"$openssl" req -x509 -new -key ca.key -out ca.crt -days 2 -subj /CN=ohmlet-test-ca

# signed NAME CN EXTENSIONS: NAME.key and NAME.crt, signed by the authority.
signed() {
  key "$1.key"
  "$openssl" req -new -key "$1.key" -out "$1.csr" -subj "/CN=$2"
  printf '%s\n' "$3" >"$1.ext"
  "$openssl" x509 -req -in "$1.csr" -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
    -extfile "$1.ext" -out "$1.crt" 2>/dev/null
  rm -f "$1.csr" "$1.ext"
}
signed server localhost 'subjectAltName=IP:127.0.0.1,DNS:localhost'
signed client prometheus 'extendedKeyUsage=clientAuth'

key stranger.key
"$openssl" req -x509 -new -key stranger.key -out stranger.crt -days 2 -subj /CN=stranger

"$openssl" pkey -in server.key -aes256 -passout pass:secret -out encrypted.key
