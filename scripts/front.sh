#!/usr/bin/env bash
# The deploy recipe on loopback, for the tests and scripts that run servers
# behind it: a certificate made here, and deploy/nginx/quillfern.conf with
# loopback ports and this folder's paths filled in, inside an nginx.conf laid
# out as Debian's (whose TLS and gzip lines the recipe must override), for
# nginx run as the current user.
#   scripts/front.sh cert DIR [OCSP_URL]
#     DIR/tls: a CA (ca.pem, ca.key) and a certificate for example.org,
#     localhost and 127.0.0.1 signed by it, in certbot's file names
#     (fullchain.pem, privkey.pem, chain.pem). With OCSP_URL the certificate
#     names that responder, and DIR/tls/index.txt lists it as valid for
#     `openssl ocsp -index`.
#   scripts/front.sh config DIR HTTPS_PORT HTTP_PORT PORT0 PORT1
#     DIR/nginx.conf, which includes DIR/quillfern.conf: nginx on 127.0.0.1's
#     HTTPS_PORT and HTTP_PORT in place of 443 and 80, the instances on PORT0
#     and PORT1, pid, logs and temporary files in DIR, the ACME challenge
#     folder DIR/acme. Run it with nginx -c DIR/nginx.conf. The access log
#     (DIR/access.log) has one line per request: when it ended, how long it
#     took, the status, the protocol and the instances it went to.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {
  echo "usage: $0 cert DIR [OCSP_URL] | config DIR HTTPS_PORT HTTP_PORT PORT0 PORT1" >&2
  exit 2
}

make_cert() {  # dir [ocsp_url]
  local tls="$1/tls" ocsp=${2:-} serial
  mkdir -p "$tls"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 \
    -subj "/CN=quillfern test CA" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes \
    -subj "/CN=example.org" -keyout "$tls/privkey.pem" -out "$tls/leaf.csr" 2>/dev/null
  {
    echo "subjectAltName = DNS:example.org, DNS:localhost, IP:127.0.0.1"
    echo "basicConstraints = critical, CA:FALSE"
    echo "keyUsage = critical, digitalSignature"
    echo "extendedKeyUsage = serverAuth"
    [ -z "$ocsp" ] || echo "authorityInfoAccess = OCSP;URI:$ocsp"
  } >"$tls/leaf.ext"
  serial=$(openssl rand -hex 8 | tr a-f A-F)
  openssl x509 -req -in "$tls/leaf.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" \
    -set_serial "0x$serial" -days 1 -extfile "$tls/leaf.ext" -out "$tls/fullchain.pem" 2>/dev/null
  cp "$tls/ca.pem" "$tls/chain.pem"
  chmod 600 "$tls/ca.key" "$tls/privkey.pem"
  if [ -n "$ocsp" ]; then
    # openssl ocsp's index: status, expiry (YYMMDDHHMMSSZ), revocation, serial,
    # file name, subject; tab-separated.
    printf 'V\t%s\t\t%s\tunknown\t/CN=example.org\n' \
      "$(date -u -d "$(openssl x509 -in "$tls/fullchain.pem" -noout -enddate | cut -d= -f2)" +%y%m%d%H%M%SZ)" \
      "$serial" >"$tls/index.txt"
  fi
}

make_config() {  # dir https_port http_port port0 port1
  local dir=$1 https=$2 http=$3 p0=$4 p1=$5 want
  mkdir -p "$dir/tmp" "$dir/acme"
  sed -e "s/^\( *\)listen 80;/\1listen 127.0.0.1:$http;/" -e '/listen \[::\]:80;/d' \
    -e "s/^\( *\)listen 443 ssl http2;/\1listen 127.0.0.1:$https ssl http2;/" \
    -e '/listen \[::\]:443 ssl http2;/d' \
    -e "s/127\.0\.0\.1:8081/127.0.0.1:$p0/" -e "s/127\.0\.0\.1:8082/127.0.0.1:$p1/" \
    -e "s|/etc/letsencrypt/live/example\.org/|$dir/tls/|" -e "s|/var/www/acme;|$dir/acme;|" \
    "$root/deploy/nginx/quillfern.conf" >"$dir/quillfern.conf"
  for want in "listen 127.0.0.1:$http;" "listen 127.0.0.1:$https ssl http2;" \
    "server 127.0.0.1:$p0 " "server 127.0.0.1:$p1 " "ssl_certificate $dir/tls/fullchain.pem;" \
    "ssl_certificate_key $dir/tls/privkey.pem;" "ssl_trusted_certificate $dir/tls/chain.pem;" \
    "root $dir/acme;"; do
    grep -qF "$want" "$dir/quillfern.conf" ||
      { echo "front: deploy/nginx/quillfern.conf no longer has the line for \"$want\"" >&2; exit 1; }
  done
  if grep -v '^ *#' "$dir/quillfern.conf" | grep -qE 'listen \[::\]|/etc/letsencrypt|/var/www'; then
    echo "front: deploy/nginx/quillfern.conf has a listen or path that this script does not fill in" >&2
    exit 1
  fi
  local user=""
  # nginx's workers run as `user` only when it starts as root; otherwise as the
  # current user, and the line would only earn a warning.
  [ "$(id -u)" -ne 0 ] || user="user $(id -un) $(id -gn);"
  cat >"$dir/nginx.conf" <<EOF
$user
worker_processes 2;
pid $dir/nginx.pid;
error_log $dir/error.log notice;
include /etc/nginx/modules-enabled/*.conf;
events { worker_connections 1024; }
http {
    sendfile on;
    tcp_nopush on;
    types_hash_max_size 2048;
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    # As in Debian's nginx.conf.
    ssl_protocols TLSv1 TLSv1.1 TLSv1.2 TLSv1.3;
    ssl_prefer_server_ciphers on;
    gzip on;

    log_format front '\$msec \$request_time \$status \$server_protocol "\$upstream_addr"';
    access_log $dir/access.log front buffer=256k flush=1s;
    client_body_temp_path $dir/tmp/body;
    proxy_temp_path $dir/tmp/proxy;
    fastcgi_temp_path $dir/tmp/fastcgi;
    uwsgi_temp_path $dir/tmp/uwsgi;
    scgi_temp_path $dir/tmp/scgi;
    include $dir/quillfern.conf;
}
EOF
}

case "${1:-}" in
  cert) [ $# -ge 2 ] && [ $# -le 3 ] || usage; make_cert "$(realpath "$2")" "${3:-}" ;;
  config) [ $# -eq 6 ] || usage; make_config "$(realpath "$2")" "$3" "$4" "$5" "$6" ;;
  *) usage ;;
esac
