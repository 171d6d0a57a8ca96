#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build and test the project,
# and unpacks JUCE 8.0.6 into third_party/juce (skipped when it is already there).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
juceVersion=8.0.6
juceDir="$root/third_party/juce"

packages=(build-essential cmake ninja-build pkg-config dpkg-dev ccache
          libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
          libxrandr-dev libxinerama-dev libxcursor-dev zlib1g-dev libpng-dev libjpeg-dev
          libgtest-dev xvfb xauth procps)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if grep -qs "^#define JUCE_MAJOR_VERSION *8" "$juceDir/modules/juce_core/system/juce_StandardHeader.h" \
   && grep -qs "JUCE_MINOR_VERSION *0" "$juceDir/modules/juce_core/system/juce_StandardHeader.h"; then
    echo "setup: JUCE 8 already in third_party/juce"
    exit 0
fi

# Debian 12 ships JUCE 7; Debian 13's source package has 8.0.6 with the bundled
# codecs swapped for system libraries. A private apt configuration reaches it
# without touching the system's own sources.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
cat > "$work/trixie.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
aptOpts=(-o Dir::Etc::sourcelist="$work/trixie.sources" -o Dir::Etc::sourceparts=/dev/null
         -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
apt-get "${aptOpts[@]}" update -q
cd "$work/src"
if ! apt-get "${aptOpts[@]}" source --download-only "juce=$juceVersion+ds-2"; then
    echo "setup: juce $juceVersion+ds-2 is gone from trixie; taking what the suite has"
    apt-get "${aptOpts[@]}" source --download-only juce
fi
dpkg-source -x ./*.dsc unpacked >/dev/null
grep -q "^#define JUCE_MAJOR_VERSION *8" unpacked/modules/juce_core/system/juce_StandardHeader.h \
    || { echo "setup: the downloaded JUCE is not version 8" >&2; exit 1; }
rm -rf "$juceDir"
mkdir -p "$(dirname "$juceDir")"
mv unpacked "$juceDir"
echo "setup: JUCE unpacked into third_party/juce"
