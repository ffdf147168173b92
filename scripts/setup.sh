#!/usr/bin/env bash
# Installs every system package the project builds, runs and tests with.
# Safe to run again: only what is missing is installed.
#   --bench-tools  also the tools the benches measure against (Debian's
#                  rasteriser pdftoppm and img2pdf); not needed to build or test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

bench_tools=0
for arg in "$@"; do
  case "$arg" in
    --bench-tools) bench_tools=1 ;;
    *) echo "[setup] unknown option: $arg" >&2; exit 2 ;;
  esac
done

packages=(
  build-essential g++ cmake ninja-build ccache lld pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  qcoro-qt6-dev qtkeychain-qt6-dev libquazip1-qt6-dev
  qt6-pdf-dev qt6-image-formats-plugins libjpeg62-turbo-dev
  qt6-svg-dev iso-flags-svg
  fonts-dejavu-core openssl
  python3 python3-fonttools python3-brotli
)
if [ "$bench_tools" -eq 1 ]; then
  packages+=(poppler-utils img2pdf)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

# npm may come from another source than Debian's packages; only its absence matters.
if ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The icon fonts and the display typeface, pinned by the committed lock file,
# go to a git-ignored folder that the build compiles into the resources.
fonts_manifest="$root/resources/fonts"
fonts_dir="$root/third_party_assets"
if ! cmp -s "$fonts_manifest/package-lock.json" "$fonts_dir/package-lock.json" \
   || [ ! -f "$fonts_dir/node_modules/@material-design-icons/font/package.json" ] \
   || [ ! -f "$fonts_dir/node_modules/@fontsource/montserrat/package.json" ]; then
  echo "[setup] installing the npm font packages"
  mkdir -p "$fonts_dir"
  cp "$fonts_manifest/package.json" "$fonts_manifest/package-lock.json" "$fonts_dir/"
  (cd "$fonts_dir" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
fi
