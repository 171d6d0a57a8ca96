#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine needs to build and test the project,
# unpacks JUCE 8.0.6 into third_party/juce and applies our framework patches
# (scripts/patches). A tree unpacked earlier is checked and patched too.
#
# JUCE comes from the Debian archive this machine's apt already uses (the URIs
# in /etc/apt/sources.list.d/*.sources or the sources.list files);
# ZELFIN_DEBIAN_MIRROR=http://host/debian sets another one.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
juceVersion=8.0.6
debianVersion=$juceVersion+ds-2
juceDir="$root/third_party/juce"
patchDir="$root/scripts/patches"

fail() { echo "setup: $*" >&2; exit 1; }

packages=(build-essential cmake ninja-build pkg-config dpkg-dev patch ccache
          libasound2-dev libfreetype-dev libfontconfig-dev libx11-dev libxext-dev
          libxrandr-dev libxinerama-dev libxcursor-dev zlib1g-dev libpng-dev libjpeg-dev
          libgtest-dev xvfb xauth x11-utils procps)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt-get update -q
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# "8.0.6", or nothing when the tree holds no JUCE.
juceVersionIn() {
    local header=$1/modules/juce_core/system/juce_StandardHeader.h
    [ -f "$header" ] || return 0
    # The framework's sources have CRLF line ends.
    tr -d '\r' <"$header" | awk '/^#define JUCE_MAJOR_VERSION/ { a = $3 } /^#define JUCE_MINOR_VERSION/ { b = $3 }
         /^#define JUCE_BUILDNUMBER/ { c = $3 } END { if (a != "") print a "." b "." c }'
}

# Applies each of our patches that the tree does not have yet; a patch that
# neither applies cleanly nor is there already stops the set-up.
applyPatches() {
    local tree=$1 p
    for p in "$patchDir"/*.patch; do
        if patch -p1 -R -s -f --dry-run --fuzz=0 -d "$tree" <"$p" >/dev/null 2>&1; then
            continue
        fi
        patch -p1 -s -f --dry-run --fuzz=0 -d "$tree" <"$p" >/dev/null 2>&1 \
            || fail "$(basename "$p") does not apply to JUCE in $tree: the tree is not the JUCE $debianVersion it was made for"
        patch -p1 -s -f --fuzz=0 --no-backup-if-mismatch -d "$tree" <"$p"
        echo "setup: applied $(basename "$p")"
    done
}

if [ -e "$juceDir" ]; then
    found=$(juceVersionIn "$juceDir")
    [ "$found" = "$juceVersion" ] \
        || fail "third_party/juce holds JUCE ${found:-of no known version}, not $juceVersion: remove it and run the set-up again"
    applyPatches "$juceDir"
    echo "setup: JUCE $juceVersion with our patches in third_party/juce"
    exit 0
fi

# The main Debian archive among this machine's apt sources: an entry for the
# system's own release with the main component, signed by Debian's keyring or
# by none named (security and third-party archives are not it).
machineArchive() {
    local codename
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [ -n "$codename" ] || return 0
    {
        for f in /etc/apt/sources.list.d/*.sources; do
            [ -f "$f" ] || continue
            # deb822: stanzas apart by blank lines; comments dropped.
            grep -v '^[[:space:]]*#' "$f" | awk -v codename="$codename" '
                BEGIN { RS = ""; FS = "\n" }
                {
                    uris = ""; suites = ""; comps = ""; signed = ""; enabled = "yes"
                    for (i = 1; i <= NF; ++i) {
                        line = $i; key = tolower (line); sub (/:.*/, "", key)
                        value = line; sub (/^[^:]*:[[:space:]]*/, "", value)
                        if (key == "uris") uris = value
                        else if (key == "suites") suites = value
                        else if (key == "components") comps = value
                        else if (key == "signed-by") signed = value
                        else if (key == "enabled") enabled = tolower (value)
                    }
                    if (enabled == "no" || signed != "" && signed !~ /debian-archive-keyring/) next
                    if ((" " suites " ") !~ (" " codename " ") || (" " comps " ") !~ / main /) next
                    split (uris, u, /[[:space:]]+/); print u[1]
                }'
        done
        for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
            [ -f "$f" ] || continue
            # One-line form: deb [options] URI suite components...
            awk -v codename="$codename" '
                $1 != "deb" && $1 != "deb-src" { next }
                {
                    options = ""; i = 2
                    if ($2 ~ /^\[/) { while (i <= NF && $i !~ /\]$/) options = options " " $(i++); options = options " " $(i++) }
                    if (options ~ /signed-by=/ && options !~ /debian-archive-keyring/) next
                    if ($(i + 1) != codename) next
                    for (j = i + 2; j <= NF; ++j) if ($j == "main") { print $i; next }
                }' "$f"
        done
    } | head -n 1
}

archive=${ZELFIN_DEBIAN_MIRROR:-$(machineArchive)}
[ -n "$archive" ] || fail "no Debian archive found in this machine's apt sources (/etc/apt/sources.list.d/*.sources, /etc/apt/sources.list); set ZELFIN_DEBIAN_MIRROR to one, for example ZELFIN_DEBIAN_MIRROR=http://host/debian"
archive=${archive%/}
echo "setup: taking JUCE $debianVersion from $archive"

# Debian 12 ships JUCE 7; Debian 13's source package has 8.0.6 with the bundled
# codecs swapped for system libraries. A private apt configuration reaches it
# without touching the system's own sources; apt checks the files against the
# signed index.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial" "$work/src"
cat > "$work/trixie.sources" <<SRC
Types: deb-src
URIs: $archive
Suites: trixie
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
aptOpts=(-o Dir::Etc::sourcelist="$work/trixie.sources" -o Dir::Etc::sourceparts=/dev/null
         -o Dir::State::Lists="$work/lists" -o Dir::Cache="$work/cache" -o APT::Sandbox::User=root)
apt-get "${aptOpts[@]}" update -q || fail "cannot read the trixie sources index at $archive"
cd "$work/src"
apt-get "${aptOpts[@]}" source --download-only "juce=$debianVersion" \
    || fail "juce $debianVersion is not in trixie at $archive; the project is pinned to that version"
dpkg-source -x ./*.dsc unpacked >/dev/null
found=$(juceVersionIn unpacked)
[ "$found" = "$juceVersion" ] || fail "the downloaded package holds JUCE ${found:-of no known version}, not $juceVersion"
applyPatches "$work/src/unpacked"
mkdir -p "$(dirname "$juceDir")"
mv unpacked "$juceDir"
echo "setup: JUCE $juceVersion unpacked into third_party/juce and patched"
