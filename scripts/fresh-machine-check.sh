#!/bin/sh
# Runs ./test.sh the way a new user's machine would: a minimal Debian 12 root made by
# debootstrap (--variant=minbase bookworm), the committed project copied in, ./test.sh and then
# ./run.sh --version run inside it as root, and a check that ca-certificates came with it. Not
# part of ./test.sh.
#
#   sudo scripts/fresh-machine-check.sh [ROOT]
#
# ROOT is where the Debian root is made (default /var/tmp/quillmoor-fresh); one that exists
# already is reused, so a second run only copies the project again and rebuilds it.
# QM_DEBIAN_MIRROR chooses the mirror, QM_JOBS the build and test jobs (default: all cores).
# QM_FRESH_CCACHE names a ccache folder of this machine to lend the root (compiling is then
# faster; the packages and the rest of the root stay those of a fresh machine).
# Needs root, a Debian mirror, and debootstrap (installed through apt-get when missing).
set -eu

SRC="$(cd "$(dirname "$0")/.." && pwd)"
ROOT=${1:-/var/tmp/quillmoor-fresh}
MIRROR=${QM_DEBIAN_MIRROR:-http://deb.debian.org/debian}
JOBS=${QM_JOBS:-$(nproc)}

say() { echo "fresh-machine-check: $*" >&2; }

if [ "$(id -u)" != "0" ]; then
    say "needs root (debootstrap and chroot)"
    exit 2
fi
if ! command -v debootstrap >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

if [ ! -x "$ROOT/usr/bin/apt-get" ]; then
    say "making a minimal bookworm root in $ROOT"
    debootstrap --variant=minbase bookworm "$ROOT" "$MIRROR"
fi

# The project as a clean checkout has it: committed files only.
say "copying $(git -C "$SRC" rev-parse --short HEAD) into $ROOT/quillmoor"
rm -rf "$ROOT/quillmoor"
mkdir -p "$ROOT/quillmoor"
git -C "$SRC" archive --format=tar HEAD | tar -x -C "$ROOT/quillmoor"
cp /etc/resolv.conf "$ROOT/etc/resolv.conf"

# What the tests need of a running system; undone however the run ends.
MOUNTED=""
unmount() {
    for m in $MOUNTED; do umount -l "$m" 2>/dev/null || true; done
}
trap unmount EXIT INT TERM
MOUNTS="proc sys dev dev/pts dev/shm"
if [ -n "${QM_FRESH_CCACHE:-}" ]; then
    mkdir -p "$ROOT/root/.cache/ccache"
    MOUNTS="$MOUNTS root/.cache/ccache"
fi
for m in $MOUNTS; do
    mountpoint -q "$ROOT/$m" && continue
    case $m in
        proc) mount -t proc proc "$ROOT/proc" ;;
        sys) mount -t sysfs sys "$ROOT/sys" ;;
        dev) mount --bind /dev "$ROOT/dev" ;;
        dev/pts) mount --bind /dev/pts "$ROOT/dev/pts" ;;
        dev/shm) mount -t tmpfs shm "$ROOT/dev/shm" ;;
        root/.cache/ccache) mount --bind "$QM_FRESH_CCACHE" "$ROOT/$m" ;;
    esac
    MOUNTED="$ROOT/$m $MOUNTED"
done

in_root() {
    chroot "$ROOT" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin QM_JOBS="$JOBS" "$@"
}

say "running ./test.sh inside the root"
status=0
in_root /bin/sh -c 'cd /quillmoor && ./test.sh' || status=$?
if [ "$status" != 0 ]; then
    say "./test.sh failed with exit code $status"
    exit 1
fi
# The other command of the README: the program as ./run.sh builds it (Release, one engine
# library with SQLite linked in) starts and answers.
say "running ./run.sh --version inside the root"
if ! in_root /bin/sh -c 'cd /quillmoor && ./run.sh --version'; then
    say "./run.sh --version failed"
    exit 1
fi
if ! in_root dpkg -s ca-certificates >/dev/null; then
    say "ca-certificates is not installed inside the root"
    exit 1
fi
say "every test passed on a fresh bookworm root, ./run.sh answered, and ca-certificates is installed"
