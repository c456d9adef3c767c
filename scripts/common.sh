# Shared by scripts/run and scripts/test: install what is missing, configure, build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PACKAGES=(build-essential cmake pkg-config qt6-base-dev qt6-base-private-dev libsqlite3-dev libzip-dev
          libgtest-dev libgmock-dev libbenchmark-dev sqlite3 zip unzip libmodbus-dev socat)
JOBS="$(nproc 2>/dev/null || echo 2)"

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages: ${missing[*]} (run as root to install them)" >&2
        return 1
    fi
    echo "Installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# configure <dir> [cmake options...]
configure() {
    local dir="$1"; shift
    cmake -S "$ROOT" -B "$ROOT/$dir" "$@" >/dev/null
}

# build <dir> [targets...]: the named targets and what they need, or everything
build() {
    local dir="$1"; shift
    if [ $# -gt 0 ]; then
        cmake --build "$ROOT/$dir" -j "$JOBS" --target "$@"
    else
        cmake --build "$ROOT/$dir" -j "$JOBS"
    fi
}
