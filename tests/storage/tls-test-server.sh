#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server that takes only TLS connections over TCP, for the test of
# the desk's SSLMode / SSLRootCert settings.
#   tls-test-server.sh start <dir> <port>   makes certificates and a cluster in <dir>, starts it
#   tls-test-server.sh stop <dir>           stops it
# In <dir> after a start: ca.crt (the authority that signed the server's certificate, made for
# the name localhost only), other-ca.crt (an authority that signed nothing of this server).
# The server listens on 127.0.0.1:<port>, accepts hostssl connections of any user without a
# password, and never runs as root. Exit code 77 with the reason on stderr when it cannot start.
set -uo pipefail
bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
readonly SUPERUSER=receiptdesk_tls
action=${1:-}
dir=${2:-}
[ -n "$action" ] && [ -n "$dir" ] || { echo "usage: $0 start <dir> <port> | stop <dir>" >&2; exit 2; }

run_as=()
server_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    server_user=postgres
    run_as=(runuser -u postgres --)
fi

unavailable() {
    echo "TLS test server unavailable: $1" >&2
    exit 77
}

make_certificates() {
    cd "$dir" || unavailable "no folder $dir"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Receipt desk test CA" \
        -keyout ca.key -out ca.crt >/dev/null 2>&1 || unavailable "openssl could not make the CA"
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Another CA" \
        -keyout other-ca.key -out other-ca.crt >/dev/null 2>&1 ||
        unavailable "openssl could not make the second CA"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout server.key \
        -out server.csr >/dev/null 2>&1 || unavailable "openssl could not make the server key"
    printf 'subjectAltName=DNS:localhost\n' >server.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
        -extfile server.ext -out server.crt >/dev/null 2>&1 ||
        unavailable "openssl could not sign the server certificate"
}

start() {
    local port=$1
    [ -x "$bindir/initdb" ] || unavailable "PostgreSQL 15 server programs not found in $bindir"
    command -v openssl >/dev/null || unavailable "openssl not found"
    chmod 755 "$dir"
    make_certificates
    local cluster="$dir/cluster"
    mkdir -p "$cluster" && chmod 700 "$cluster" && chown "$server_user" "$cluster" ||
        unavailable "cannot prepare $cluster"
    cp server.crt server.key "$cluster/" && chown "$server_user" "$cluster/server.crt" \
        "$cluster/server.key" && chmod 600 "$cluster/server.key" || unavailable "cannot place the key"
    "${run_as[@]}" "$bindir/initdb" -D "$cluster/data" -U "$SUPERUSER" --auth=trust \
        --encoding=UTF8 --locale=C --no-sync >"$dir/initdb.log" 2>&1 ||
        unavailable "initdb failed: $(tail -n 3 "$dir/initdb.log" | tr '\n' ' ')"
    # Only TLS connections over TCP (and the local socket for pg_ctl).
    printf 'local all all trust\nhostssl all all 127.0.0.1/32 trust\nhostssl all all ::1/128 trust\n' |
        "${run_as[@]}" tee "$cluster/data/pg_hba.conf" >/dev/null
    "${run_as[@]}" "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
        -o "-p $port -c listen_addresses=127.0.0.1 -c unix_socket_directories='$cluster' -c ssl=on -c ssl_cert_file='$cluster/server.crt' -c ssl_key_file='$cluster/server.key' -c fsync=off" \
        start >/dev/null 2>&1 ||
        unavailable "the server did not start: $(tail -n 3 "$cluster/server.log" 2>/dev/null | tr '\n' ' ')"
    echo "user=$SUPERUSER"
}

stop() {
    local cluster="$dir/cluster"
    if [ -f "$cluster/data/postmaster.pid" ]; then
        "${run_as[@]}" "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1
    fi
    rm -rf "$cluster"
}

case "$action" in
start) start "${3:?port}" ;;
stop) stop ;;
*) exit 2 ;;
esac
