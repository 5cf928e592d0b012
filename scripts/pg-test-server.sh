#!/usr/bin/env bash
# A throwaway PostgreSQL 15 server for the tests.
#   pg-test-server.sh start <dir>   makes a fresh cluster in <dir> and starts it
#   pg-test-server.sh stop <dir>    stops it and removes the cluster
# The server listens only on a socket in the cluster's folder (no TCP), on a fixed port that is
# not the default one. The server never runs as root: as root the cluster belongs to the user
# postgres. After a start, <dir>/server.conf names host, port, user and password for the tests;
# when the server cannot start, <dir>/unavailable says why and the exit code is 77 (the tests
# then skip with that reason).
set -uo pipefail

readonly PORT=55432
readonly SUPERUSER=receiptdesk_test
readonly PASSWORD=receiptdesk-test-only
readonly EXIT_UNAVAILABLE=77

usage() {
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$(realpath -m "$2")

bindir=${PG_BINDIR:-/usr/lib/postgresql/15/bin}
run_as=()
server_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    server_user=postgres
    run_as=(runuser -u postgres --)
fi

unavailable() {
    mkdir -p "$dir"
    echo "$1" >"$dir/unavailable"
    echo "PostgreSQL test server unavailable: $1" >&2
    exit $EXIT_UNAVAILABLE
}

# The cluster's folder: <dir>/cluster when the server user can write there and the socket path
# fits (Unix sockets allow about 100 bytes), else a private folder under /tmp named in
# <dir>/cluster-path.
cluster_folder() {
    if [ -f "$dir/cluster-path" ]; then
        cat "$dir/cluster-path"
    else
        echo "$dir/cluster"
    fi
}

stop_server() {
    local cluster
    cluster=$(cluster_folder)
    if [ -f "$cluster/data/postmaster.pid" ]; then
        "${run_as[@]}" "$bindir/pg_ctl" -D "$cluster/data" -m immediate -w stop >/dev/null 2>&1
    fi
    rm -rf "$cluster"
    rm -f "$dir/cluster-path" "$dir/server.conf" "$dir/unavailable"
}

start_server() {
    mkdir -p "$dir" || unavailable "cannot create $dir"
    stop_server # a cluster left by an earlier run that did not stop
    [ -x "$bindir/initdb" ] && [ -x "$bindir/pg_ctl" ] ||
        unavailable "PostgreSQL 15 server programs not found in $bindir (install postgresql-15)"
    if [ ${#run_as[@]} -gt 0 ] && ! id postgres >/dev/null 2>&1; then
        unavailable "running as root, but there is no user postgres to run the server"
    fi

    local cluster="$dir/cluster"
    mkdir -p "$cluster" && chmod 700 "$cluster" && chown "$server_user" "$cluster" ||
        unavailable "cannot prepare $cluster"
    if ! "${run_as[@]}" test -w "$cluster" || [ ${#cluster} -gt 80 ]; then
        rm -rf "$cluster"
        cluster=$(mktemp -d /tmp/receiptdesk-pg.XXXXXX) || unavailable "cannot make a folder in /tmp"
        chown "$server_user" "$cluster" || unavailable "cannot give $cluster to $server_user"
        echo "$cluster" >"$dir/cluster-path"
    fi

    local pwfile="$cluster/password"
    echo "$PASSWORD" >"$pwfile" && chown "$server_user" "$pwfile"
    if ! "${run_as[@]}" "$bindir/initdb" -D "$cluster/data" -U "$SUPERUSER" --pwfile="$pwfile" \
        --auth-local=scram-sha-256 --auth-host=scram-sha-256 --encoding=UTF8 --locale=C \
        --no-sync >"$cluster/initdb.log" 2>&1; then
        unavailable "initdb failed: $(tail -n 3 "$cluster/initdb.log" | tr '\n' ' ')"
    fi
    rm -f "$pwfile"
    if ! "${run_as[@]}" "$bindir/pg_ctl" -D "$cluster/data" -l "$cluster/server.log" -w -t 30 \
        -o "-p $PORT -c listen_addresses='' -c unix_socket_directories='$cluster' -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null 2>&1; then
        unavailable "the server did not start: $(tail -n 3 "$cluster/server.log" | tr '\n' ' ')"
    fi
    printf 'host=%s\nport=%s\nuser=%s\npassword=%s\n' "$cluster" "$PORT" "$SUPERUSER" "$PASSWORD" \
        >"$dir/server.conf"
    echo "PostgreSQL test server running on $cluster/.s.PGSQL.$PORT"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*) usage ;;
esac
