#!/bin/sh
# Installs the Debian packages the build, the tests and the program need, and
# any further packages named as arguments (a benchmark's comparison library).
# Checks first, so a machine that already has them pays nothing.
set -eu

PACKAGES="g++ cmake ninja-build pkg-config git python3 libgtest-dev libgmock-dev
libbenchmark-dev zlib1g-dev libpcre2-dev libjpeg-dev libsqlite3-dev sqlite3
libcurl4-openssl-dev libssh-dev qt6-base-dev libqscintilla2-qt6-dev ccache"

# The .xlsx reader inflates and checks its parts with ISA-L (zlib stays for writing).
PACKAGES="$PACKAGES libisal-dev"

# A minimal Debian has no CA certificates (libcurl only recommends them, and recommends are
# not installed): without them every https source fails.
PACKAGES="$PACKAGES ca-certificates"

# The benchmarks measure peak memory with it.
PACKAGES="$PACKAGES time"

# ./test.sh counts what a run of the real program opens with strace (scripts/count-io.sh).
PACKAGES="$PACKAGES strace"

# Extra packages that only tests need (loopback servers).
PACKAGES="$PACKAGES openssh-server openssh-client"

# The UI tests render with DejaVu Sans, so forms look the same on every machine.
PACKAGES="$PACKAGES fonts-dejavu-core"

# Readers we did not write, which tests open the spreadsheet files we write with. openpyxl
# resolves the pictures of a drawing only when Pillow is there (a recommends of its package,
# which --no-install-recommends leaves out): without it a picture that names a missing part
# passes unseen on one machine and fails on another.
PACKAGES="$PACKAGES python3-openpyxl python3-xlrd python3-pil"

PACKAGES="$PACKAGES $*"

missing=""
for p in $PACKAGES; do
    if ! dpkg -s "$p" >/dev/null 2>&1; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing"
SUDO=""
if [ "$(id -u)" != "0" ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
# shellcheck disable=SC2086
$SUDO apt-get install -y -q --no-install-recommends $missing
