#!/usr/bin/env bash
# Checks the Debian package on a clean Debian 12 root: installs it with apt-get (which brings
# its dependencies), starts the program as an unprivileged user on the offscreen platform, and
# checks the menu entry, the icon and the user's private Data folder. Needs root.
# Usage: scripts/check-package.sh [ROOT] [DEB]
#   ROOT  a Debian 12 root folder (default /tmp/fresh-debian-root, as the fresh Debian check
#         leaves it); made with mmdebstrap from this machine's apt sources when it does not exist
#   DEB   the package (default: build/receiptdesk_*.deb, made by scripts/package.sh)
set -u
cd "$(dirname "$0")/.."
root=${1:-/tmp/fresh-debian-root}
deb=${2:-$(ls -t build/receiptdesk_*.deb 2>/dev/null | head -1)}
log=${LOG:-/tmp/check-package.log}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "no package: run scripts/package.sh first"; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root (chroot and mounts)"; exit 2; }

mounted() { mountpoint -q "$root/dev" 2>/dev/null || mountpoint -q "$root/proc" 2>/dev/null; }
if mounted; then
  echo "$root has /dev or /proc mounted: another check is using it"; exit 2
fi
: >"$log"
if [ ! -d "$root" ]; then
  sources=()
  for f in /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list /etc/apt/sources.list; do
    [ -s "$f" ] && sources+=("$f")
  done
  [ ${#sources[@]} -gt 0 ] || { echo "no apt sources on this machine"; exit 2; }
  echo "making a Debian 12 root in $root"
  mmdebstrap --quiet --variant=apt --include=ca-certificates bookworm "$root" "${sources[@]}" \
    >>"$log" 2>&1 || { echo "could not make the Debian root (see $log)"; exit 2; }
fi

unmount() { umount "$root/dev" 2>/dev/null; umount "$root/proc" 2>/dev/null; }
trap unmount EXIT
mount -t proc proc "$root/proc" && mount --bind /dev "$root/dev" \
  || { echo "cannot mount /proc or /dev in the root"; exit 2; }

in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
passed=0
failed=0
check() { # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@" >>"$log" 2>&1; then
    passed=$((passed + 1)); echo "ok:   $what"
  else
    failed=$((failed + 1)); echo "FAIL: $what (see $log)"
  fi
}

name=$(basename "$deb")
cp "$deb" "$root/tmp/$name"
check "apt-get installs $name and its dependencies" \
  in_root sh -c "apt-get update -qq && apt-get install -y -qq --reinstall /tmp/$name"
check "desktop-file-utils installs (for the menu entry check)" \
  in_root apt-get install -y -qq desktop-file-utils
check "the menu entry is valid" \
  in_root desktop-file-validate /usr/share/applications/receiptdesk.desktop
check "the icon is in the hicolor theme" \
  in_root sh -c 'for s in 16 24 32 48 64 128 256; do
                   test -s /usr/share/icons/hicolor/${s}x$s/apps/receiptdesk.png || exit 1
                 done; test -s /usr/share/icons/hicolor/scalable/apps/receiptdesk.svg'
check "the delivered Data folder is installed" \
  in_root test -s /usr/share/receiptdesk/Data/Data.db -a -s /usr/share/receiptdesk/Data/Config.ini
check "the refund templates are installed in a folder of their own" \
  in_root sh -c 'for t in 三等分 二等分 A4; do
                   test -s "/usr/share/receiptdesk/Data/Template/退费/退费凭证（$t）.fr3" || exit 1
                 done'

# A user who never ran the program: the first start lays out the data folder.
in_root sh -c 'id clerk >/dev/null 2>&1 || useradd -m clerk; rm -rf /home/clerk/.local/share/receiptdesk'
start_program() {
  in_root runuser -u clerk -- env HOME=/home/clerk QT_QPA_PLATFORM=offscreen \
    timeout 5 receiptdesk >"$root/tmp/receiptdesk.out" 2>&1
  local rc=$?
  cat "$root/tmp/receiptdesk.out"
  # Still running when the time is up (124): the window came up. A missing library or plugin
  # ends the program at once, and a missing SQL driver is reported by Qt on the way.
  [ $rc -eq 124 ] && ! grep -qiE "driver not loaded|could not load|cannot load" "$root/tmp/receiptdesk.out"
}
check "receiptdesk starts as an unprivileged user and keeps running" start_program
data=/home/clerk/.local/share/receiptdesk/Data
check "the first start laid out $data (0700) with Data.db and Config.ini (0600)" \
  in_root sh -c "test \"\$(stat -c %a:%U $data)\" = 700:clerk &&
                 test \"\$(stat -c %a:%U $data/Data.db)\" = 600:clerk &&
                 test \"\$(stat -c %a:%U $data/Config.ini)\" = 600:clerk &&
                 test -s $data/Data.db"
check "the first start laid out the refund templates in $data/Template/退费" \
  in_root test -s "$data/Template/退费/退费凭证（三等分）.fr3"
check "a second start works on the laid-out folder" start_program

unmount
echo "check-package: $passed passed, $failed failed (log: $log)"
[ $failed -eq 0 ]
