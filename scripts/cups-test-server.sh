#!/usr/bin/env bash
# A throwaway CUPS print service for the printing tests.
#   cups-test-server.sh start <dir>   starts a cupsd of its own with its configuration, spool
#                                     and logs in <dir>, listening only on <dir>/cups.sock
#   cups-test-server.sh stop <dir>    stops it and removes everything it made
# Four queues, all with the CUPS-PDF driver:
#   receipt-pdf       the default printer; cups-pdf writes each job as a PDF into <dir>/pdf
#   receipt-rejecting refuses jobs (cupsreject)
#   receipt-stopped   is stopped (cupsdisable)
#   receipt-busy      a printer whose device takes 30 seconds per job (the backend "slow"), so
#                     a second job waits in the queue while the first prints
#   receipt-failing   a printer whose device fails every job; the service then aborts the job
# cupsd runs as root (the cups-pdf backend needs it). cups-pdf reads its settings only from
# /etc/cups, so cupsd runs in a mount namespace of its own in which the test's settings lie over
# that file; where that is not allowed the normal queue writes to /dev/null instead.
# After a start, <dir>/server names the socket for CUPS_SERVER; when the service cannot start,
# <dir>/unavailable says why and the exit code is 77 (the tests then skip with that reason).
set -uo pipefail

readonly EXIT_UNAVAILABLE=77
readonly PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

usage() {
    echo "usage: $0 start|stop <dir>" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$(realpath -m "$2")

unavailable() {
    mkdir -p "$dir"
    echo "$1" >"$dir/unavailable"
    echo "CUPS test server unavailable: $1" >&2
    exit $EXIT_UNAVAILABLE
}

# The service's folder: <dir>/cups, or a folder under /tmp when the socket path would be too
# long (Unix sockets allow about 100 bytes); named in <dir>/root-path.
root_folder() {
    if [ -f "$dir/root-path" ]; then cat "$dir/root-path"; else echo "$dir/cups"; fi
}

stop_server() {
    local root pid
    root=$(root_folder)
    if [ -f "$root/cupsd.pid" ]; then
        pid=$(cat "$root/cupsd.pid")
        kill "$pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$pid" 2>/dev/null
    fi
    rm -rf "$root"
    rm -f "$dir/root-path" "$dir/server" "$dir/unavailable"
}

write_config() {
    local root=$1
    cat >"$root/etc/cupsd.conf" <<CONF
Listen $root/cups.sock
LogLevel debug
Browsing Off
WebInterface No
DefaultAuthType None
JobRetryLimit 0
MaxJobTime 60
<Policy default>
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
CONF
    cat >"$root/etc/cups-files.conf" <<CONF
ServerRoot $root/etc
RequestRoot $root/spool
TempDir $root/tmp
CacheDir $root/cache
StateDir $root/state
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
ServerBin $root/bin
FileDevice Yes
CONF
    cat >"$root/etc/cups-pdf.conf" <<CONF
Out $root/pdf
AnonDirName $root/pdf
Spool $root/cups-pdf-spool
Label 0
CONF
}

# Whether the user lp (the filters' user) can walk into the folder: every folder above it must
# let others pass.
lp_can_enter() {
    local path
    path=$(realpath -m "$1")
    while [ "$path" != / ]; do
        [ -d "$path" ] && [ "$(( 0$(stat -c %a "$path") & 01 ))" -ne 0 ] || return 1
        path=$(dirname "$path")
    done
}

# The system's filters and backends, plus the backend "slow".
make_server_bin() {
    local root=$1 entry
    mkdir -p "$root/bin/backend" || return 1
    for entry in /usr/lib/cups/*; do
        [ "$(basename "$entry")" = backend ] || ln -s "$entry" "$root/bin/" || return 1
    done
    for entry in /usr/lib/cups/backend/*; do ln -s "$entry" "$root/bin/backend/" || return 1; done
    cat >"$root/bin/backend/slow" <<'BACKEND'
#!/bin/sh
# A printer that needs 30 seconds for each job.
if [ $# -eq 0 ]; then
    echo 'direct slow "Unknown" "Slow test printer"'
    exit 0
fi
sleep 30
exit 0
BACKEND
    cat >"$root/bin/backend/failing" <<'BACKEND'
#!/bin/sh
# A printer that fails every job.
if [ $# -eq 0 ]; then
    echo 'direct failing "Unknown" "Failing test printer"'
    exit 0
fi
echo "ERROR: the test printer fails every job" >&2
exit 1
BACKEND
    chmod 755 "$root/bin/backend/slow" "$root/bin/backend/failing"
}

start_server() {
    mkdir -p "$dir" || unavailable "cannot create $dir"
    stop_server # a service left by an earlier run that did not stop
    [ "$(id -u)" -eq 0 ] || unavailable "cupsd with the cups-pdf backend needs root (running as $(id -un))"
    local program
    for program in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/sbin/cupsreject /usr/sbin/cupsdisable \
        /usr/bin/lpstat /usr/lib/cups/backend/cups-pdf; do
        [ -x "$program" ] || unavailable "$program not found (install cups, cups-client, cups-bsd, printer-driver-cups-pdf)"
    done
    [ -f "$PPD" ] || unavailable "$PPD not found (install printer-driver-cups-pdf)"

    # The filters run as the user lp: they must reach the spool and the temporary folder, so a
    # folder lp cannot walk into (a checkout under /root) moves to /tmp like a too long one.
    local root="$dir/cups"
    mkdir -p "$dir" || unavailable "cannot make $dir"
    if [ ${#root} -gt 80 ] || ! lp_can_enter "$dir"; then
        root=$(mktemp -d /tmp/receiptdesk-cups.XXXXXX) || unavailable "cannot make a folder in /tmp"
        echo "$root" >"$dir/root-path"
    fi
    mkdir -p "$root"/{etc,spool,tmp,cache,state,log,pdf,cups-pdf-spool} && chmod 755 "$dir" "$root" &&
        chmod 1777 "$root/tmp" || unavailable "cannot prepare $root"
    write_config "$root"
    make_server_bin "$root" || unavailable "cannot lay out the service's programs in $root/bin"

    local device=cups-pdf:/ cupsd=(/usr/sbin/cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf")
    if [ ! -f /etc/cups/cups-pdf.conf ] || ! unshare -m --propagation private \
        mount --bind "$root/etc/cups-pdf.conf" /etc/cups/cups-pdf.conf 2>/dev/null; then
        device=file:///dev/null
        echo "no mount namespace for cups-pdf's settings: the normal queue writes to /dev/null" >"$root/note"
    fi
    if [ "$device" = cups-pdf:/ ]; then
        setsid unshare -m --propagation private sh -c \
            'mount --bind "$1/etc/cups-pdf.conf" /etc/cups/cups-pdf.conf && echo $$ >"$1/cupsd.pid" && shift && exec "$@"' \
            sh "$root" "${cupsd[@]}" >"$root/log/cupsd.out" 2>&1 </dev/null &
    else
        setsid sh -c 'echo $$ >"$1/cupsd.pid" && shift && exec "$@"' \
            sh "$root" "${cupsd[@]}" >"$root/log/cupsd.out" 2>&1 </dev/null &
    fi
    local socket="$root/cups.sock" up=""
    for _ in $(seq 100); do
        if [ -S "$socket" ] && lpstat -h "$socket" -r >/dev/null 2>&1; then up=1; break; fi
        sleep 0.1
    done
    [ -n "$up" ] || unavailable "cupsd did not start: $(tail -n 3 "$root/log/cupsd.out" "$root/log/error_log" 2>/dev/null | tr '\n' ' ')"

    local queue
    for queue in receipt-pdf:$device receipt-rejecting:$device receipt-stopped:$device \
        receipt-busy:slow:/ receipt-failing:failing:/; do
        lpadmin -h "$socket" -p "${queue%%:*}" -E -v "${queue#*:}" -P "$PPD" >>"$root/log/lpadmin.out" 2>&1 ||
            unavailable "lpadmin could not add ${queue%%:*}: $(tail -n 1 "$root/log/lpadmin.out")"
    done
    lpadmin -h "$socket" -d receipt-pdf >>"$root/log/lpadmin.out" 2>&1 &&
        lpadmin -h "$socket" -p receipt-failing -o printer-error-policy=abort-job \
            >>"$root/log/lpadmin.out" 2>&1 &&
        cupsreject -h "$socket" -r "closed for the test" receipt-rejecting &&
        cupsdisable -h "$socket" -r "paused for the test" receipt-stopped ||
        unavailable "could not set up the queues"
    echo "$socket" >"$dir/server"
    echo "CUPS test server running on $socket (device $device)"
}

case "$action" in
start) start_server ;;
stop) stop_server ;;
*) usage ;;
esac
