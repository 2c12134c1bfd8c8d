#!/bin/sh
# A throwaway certificate authority for the TLS tests, made with the openssl CLI in DIR:
#   ca.pem               the test CA, given to clients with --ca-file (or `ca` in node)
#   server.pem/.key      for localhost and 127.0.0.1, signed by it
#   wrong-name.pem       the same key, for other.example only
#   expired.pem          the same key and names, valid for one day in 2020
#   other-ca.pem         an unrelated CA, which knows none of them
# Nothing outside DIR is read or written; the system's store is left alone.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
days=3
openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days $days -subj "/CN=Capsa Test CA" 2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days $days -subj "/CN=Capsa Other CA" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\n' > good.ext
printf 'subjectAltName=DNS:other.example\n' > wrong.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 1 -days $days -extfile good.ext -out server.pem 2>/dev/null
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days $days -extfile wrong.ext -out wrong-name.pem 2>/dev/null
# `openssl ca` is the one that takes explicit dates.
mkdir -p ca-db
: > ca-db/index.txt
cat > ca.cnf <<CNF
[ ca ]
default_ca = test
[ test ]
database = ca-db/index.txt
new_certs_dir = ca-db
serial = ca-db/serial
default_md = sha256
policy = any
copy_extensions = none
x509_extensions = names
[ any ]
commonName = supplied
[ names ]
subjectAltName = DNS:localhost,IP:127.0.0.1
CNF
echo 03 > ca-db/serial
openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -in server.csr -out expired.pem \
    -startdate 20200101000000Z -enddate 20200102000000Z -notext 2>/dev/null
test -s server.pem && test -s wrong-name.pem && test -s expired.pem
