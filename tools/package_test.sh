#!/usr/bin/env bash
# Checks Huesmith as a packager and a new user meet it, from a finished build:
# the tree that `cmake --install` makes, the desktop entry, the AppStream
# metainfo, the icon, the manual pages, the bash completion, then the Debian
# package that `cpack -G DEB` makes: its fields, lintian's verdict, and its
# programs run from a throwaway root (huesmith under Xvfb, quit with q).
#
#   tools/package_test.sh [BUILD_DIR]        (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d /tmp/huesmith-package-XXXXXX)"
server=""
program=""

cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}
step() { echo "package test: [${SECONDS}s] $*"; }

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# Every file the installation puts under the prefix, and nothing else.
expected_files=(
  usr/bin/huesmith
  usr/bin/huesmith-batch
  usr/share/applications/huesmith.desktop
  usr/share/bash-completion/completions/huesmith-batch
  usr/share/doc/huesmith/changelog.gz
  usr/share/doc/huesmith/copyright
  usr/share/doc/huesmith/examples/gradient.pcx
  usr/share/doc/huesmith/examples/photo1.pcx
  usr/share/doc/huesmith/examples/photo2.pcx
  usr/share/doc/huesmith/examples/shapes.pcx
  usr/share/doc/huesmith/examples/sixteen.pal
  usr/share/doc/huesmith/examples/twins.pcx
  usr/share/icons/hicolor/16x16/apps/huesmith.png
  usr/share/icons/hicolor/32x32/apps/huesmith.png
  usr/share/icons/hicolor/48x48/apps/huesmith.png
  usr/share/icons/hicolor/64x64/apps/huesmith.png
  usr/share/icons/hicolor/128x128/apps/huesmith.png
  usr/share/icons/hicolor/256x256/apps/huesmith.png
  usr/share/icons/hicolor/scalable/apps/huesmith.svg
  usr/share/man/man1/huesmith.1.gz
  usr/share/man/man1/huesmith-batch.1.gz
  usr/share/metainfo/org.huesmith.huesmith.metainfo.xml
)
icon_sizes=(16 32 48 64 128 256)

# Lintian warnings left, each with its reason.
# - desktop-mime-but-no-exec-code: the desktop entry lists the PCX types so
#   that file managers offer Huesmith for PCX images, but the program takes no
#   file argument: it asks for its files in its own file selector.
lintian_accepted=desktop-mime-but-no-exec-code

# ---------------------------------------------------------------------------
# The installed tree
# ---------------------------------------------------------------------------

# check_tree DIR: DIR/usr holds exactly the expected files, with the modes a
# package wants.
check_tree() {
  local dir="$1"
  diff -u <(printf '%s\n' "${expected_files[@]}" | sort) \
    <(cd "$dir" && find usr \( -type f -o -type l \) | sort) ||
    fail "$dir: the installed files differ from the list (- expected, + installed)"
  local odd
  odd="$(cd "$dir" && find usr -type d ! -perm 755; find usr/bin -type f ! -perm 755;
    find usr/share -type f ! -perm 644)"
  [ -z "$odd" ] || fail "$dir: unexpected permissions: $odd"
}

prefix="$work/prefix"
step "cmake --install into a temporary prefix"
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
check_tree "$prefix"
share="$prefix/usr/share"
for sample in gradient.pcx photo1.pcx photo2.pcx shapes.pcx twins.pcx sixteen.pal; do
  cmp -s "$root/samples/$sample" "$share/doc/huesmith/examples/$sample" ||
    fail "examples/$sample is not the sample of the tree"
done

step "one version everywhere: $version"
[ "$("$prefix/usr/bin/huesmith-batch" --version)" = "huesmith-batch $version" ] ||
  fail "huesmith-batch --version does not print 'huesmith-batch $version'"
[ "$(DISPLAY= "$prefix/usr/bin/huesmith" --version)" = "huesmith $version" ] ||
  fail "huesmith --version does not print 'huesmith $version'"
changelog_version="$(zcat "$share/doc/huesmith/changelog.gz" | sed -n '1s/^huesmith (\([^)]*\)).*/\1/p')"
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's last entry is '$changelog_version', not $version"
metainfo="$share/metainfo/org.huesmith.huesmith.metainfo.xml"
release_version="$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
[ "$release_version" = "$version" ] ||
  fail "the metainfo's last release is '$release_version', not $version"

step "desktop entry and metainfo"
desktop="$share/applications/huesmith.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for field in "Name=Huesmith" "GenericName=Palette utility" "Exec=huesmith" "Icon=huesmith" \
  "Terminal=false" "Categories=Graphics;2DGraphics;" \
  "MimeType=image/x-pcx;image/vnd.zbrush.pcx;" "StartupWMClass=Huesmith"; do
  grep -qxF "$field" "$desktop" || fail "the desktop entry lacks $field"
done
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -qF '<launchable type="desktop-id">huesmith.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch huesmith.desktop"

step "icon: every size is the 16 by 16 drawing enlarged, the SVG draws the same"
icons="$share/icons/hicolor"
for size in "${icon_sizes[@]}"; do
  png="$icons/${size}x${size}/apps/huesmith.png"
  [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] ||
    fail "$png is not a PNG of $size by $size"
  convert "$icons/16x16/apps/huesmith.png" -scale "${size}x${size}" "$work/scaled.png"
  [ "$(compare -metric AE "$png" "$work/scaled.png" null: 2>&1)" = 0 ] ||
    fail "the $size pixel icon is not the 16 pixel icon enlarged"
done
rsvg-convert -w 256 -h 256 "$icons/scalable/apps/huesmith.svg" -o "$work/svg.png"
[ "$(compare -metric AE "$icons/256x256/apps/huesmith.png" "$work/svg.png" null: 2>&1)" = 0 ] ||
  fail "the SVG icon does not draw the PNG icon's pixels"

# ---------------------------------------------------------------------------
# Manual pages and completion
# ---------------------------------------------------------------------------

step "manual pages render without warnings and cover both programs' usage"
for page in huesmith huesmith-batch; do
  file="$share/man/man1/$page.1.gz"
  warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >"$work/$page.txt")" ||
    fail "man -l $page.1.gz"
  [ -z "$warnings" ] || fail "man -l $page.1.gz warns: $warnings"
  grep -q "Huesmith $version" "$work/$page.txt" || fail "$page.1 does not name version $version"
done
usage="$(DISPLAY= "$prefix/usr/bin/huesmith" --help)"
for word in $(grep -oE '(^|[ [])--?[a-z][a-z-]*' <<<"$usage" | tr -d ' [' | sort -u); do
  grep -qwe "$word" "$work/huesmith.txt" || fail "huesmith.1 does not mention $word"
done
usage="$("$prefix/usr/bin/huesmith-batch" -h)"
words="$(grep -oE '(^|[ [])--?[a-z][a-z-]*' <<<"$usage" | tr -d ' [' | sort -u)"
words+=" squeeze blend force augment -h --help --version"
for word in $words; do
  grep -qwe "$word" "$work/huesmith-batch.txt" || fail "huesmith-batch.1 does not mention $word"
done

# complete LINE: the completions of LINE (ending in a blank for a new word),
# one a line, sorted, from the installed completion loaded as bash-completion
# loads it on demand, run in the folder $work/files.
complete_line() {
  XDG_DATA_DIRS="$share" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    cd "$2" || exit 2
    _completion_loader huesmith-batch
    completion=($(complete -p huesmith-batch)) || exit 3
    COMP_LINE="$1"
    COMP_POINT=${#COMP_LINE}
    read -ra COMP_WORDS <<<"$COMP_LINE"
    [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    "${completion[2]}" huesmith-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"
    ' complete "$1" "$work/files" | sed '/^$/d' | sort
}

step "bash completion of huesmith-batch"
mkdir -p "$work/files/folder"
touch "$work/files/"{a.pcx,B.PCX,c.pal,d.gpl,e.act,f.hex,g.txt,h.png,i.jasc,-dash.pcx}
# Each case: the line typed | the completions expected, blank-separated.
completion_cases=(
  "huesmith-batch b|blend"
  "huesmith-batch |--help --version -h augment blend force squeeze"
  "huesmith-batch squeeze -|-- --help -h -n -o --colours --output -P --palette-out --palette-format -k --keep-names --in-place -N --no-clobber -v --verbose -j --jobs -s --summary -@ --files-from -q --quality --dither"
  "huesmith-batch force -|-- --help --reserve -h -o -p --palette --output -k --keep-names --in-place -N --no-clobber -v --verbose -j --jobs -s --summary -@ --files-from -q --quality --dither"
  "huesmith-batch blend -q --di|--dither"
  "huesmith-batch augment -p c.pal --reserve |"
  "huesmith-batch augment --palette-o|--palette-out"
  "huesmith-batch force -k -P |c.pal d.gpl e.act f.hex folder g.txt i.jasc"
  "huesmith-batch blend --palette-format |act gpl hex jasc pal txt"
  "huesmith-batch force -@ |-dash.pcx B.PCX a.pcx c.pal d.gpl e.act f.hex folder g.txt h.png i.jasc"
  "huesmith-batch squeeze -n |"
  "huesmith-batch blend -j |"
  "huesmith-batch blend -n 16 |-dash.pcx B.PCX a.pcx folder"
  "huesmith-batch augment -p |B.PCX a.pcx c.pal d.gpl e.act f.hex folder g.txt i.jasc -dash.pcx"
  "huesmith-batch force -p |B.PCX a.pcx c.pal d.gpl e.act f.hex folder g.txt i.jasc -dash.pcx"
  "huesmith-batch force -o |folder"
  "huesmith-batch force -p c.pal -- -|-dash.pcx"
)
for case in "${completion_cases[@]}"; do
  line="${case%%|*}"
  want="$(tr ' ' '\n' <<<"${case#*|}" | sed '/^$/d' | sort)"
  got="$(complete_line "$line")"
  [ "$got" = "$want" ] || fail "completing '$line' gives '$(echo $got)', not '$(echo $want)'"
done

# ---------------------------------------------------------------------------
# The Debian package
# ---------------------------------------------------------------------------

step "cpack -G DEB"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb="$work/deb/huesmith_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "cpack made no $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = huesmith ] || fail "the package is not named huesmith"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the package's version is not $version"
[ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "the package's section is not graphics"
depends="$(dpkg-deb -f "$deb" Depends)"
[[ $depends == *liballegro4.4* && $depends == *libc6* ]] ||
  fail "the package's dependencies lack Allegro or the C library: $depends"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "the package has no maintainer"

step "lintian"
lintian_out="$work/lintian.txt"
lintian_status=0
lintian --fail-on error,warning --suppress-tags "$lintian_accepted" --display-info \
  "$deb" >"$lintian_out" 2>&1 || lintian_status=$?
sed 's/^/  /' "$lintian_out"
[ "$lintian_status" = 0 ] || fail "lintian reports errors or warnings"

step "dpkg -x into a throwaway root"
dpkg -x "$deb" "$work/root"
check_tree "$work/root"
bin="$work/root/usr/bin"
examples="$work/root/usr/share/doc/huesmith/examples"
mkdir -p "$work/out"
"$bin/huesmith-batch" squeeze -n 32 -o "$work/out" "$examples/photo1.pcx" ||
  fail "the installed huesmith-batch squeeze"
"$bin/huesmith-batch" force -p "$examples/sixteen.pal" -o "$work/out" "$examples/photo2.pcx" ||
  fail "the installed huesmith-batch force"
# Each output: the most colours it may have.
for output in S1.pcx:32 F1.pcx:16; do
  image="${output%:*}"
  identify -format '%m %k\n' "$work/out/$image" >"$work/identify.txt" 2>/dev/null ||
    fail "ImageMagick cannot read $image"
  read -r format colours <"$work/identify.txt"
  [ "$format" = PCX ] && [ "$colours" -le "${output#*:}" ] ||
    fail "$image is '$format' with $colours colours, not a PCX of at most ${output#*:}"
done
[ "$(wc -l <"$work/out/S1.pal")" = 32 ] || fail "S1.pal does not list 32 colours"

step "the installed huesmith starts under Xvfb and quits on q"
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp -noreset 3>"$work/display" \
  >/dev/null 2>&1 &
server=$!
for _ in $(seq 100); do
  display="$(cat "$work/display")"
  [ -n "$display" ] && break
  sleep 0.1
done
[ -n "$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"
xdotool mousemove 1 1
(cd "$work/out" && exec "$bin/huesmith") >"$work/huesmith.log" 2>&1 &
program=$!
window="$(timeout 10 xdotool search --sync --onlyvisible --name . | head -1)" ||
  fail "no window of huesmith appeared"
eval "$(xdotool getwindowgeometry --shell "$window")"
[ "$WIDTH" = 320 ] && [ "$HEIGHT" = 200 ] || fail "the window is ${WIDTH}x$HEIGHT, not 320x200"
# The desktop entry finds the window by its class (StartupWMClass).
class="$(xprop -id "$window" WM_CLASS | cut -d= -f2)"
[ "$class" = ' "huesmith", "Huesmith"' ] || fail "the window's class is$class, not huesmith, Huesmith"
title="$(xprop -id "$window" WM_NAME | cut -d= -f2)"
[ "$title" = ' "Huesmith"' ] || fail "the window's title is$title, not Huesmith"
# The program moves the pointer when it starts; keys go where the pointer is.
for _ in $(seq 50); do
  [ "$(xdotool getmouselocation | cut -d' ' -f1,2)" != "x:1 y:1" ] && break
  sleep 0.1
done
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
sleep 0.5
xdotool keydown q
sleep 0.1
xdotool keyup q
for _ in $(seq 100); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$program" 2>/dev/null && fail "huesmith still runs 10 seconds after q"
status=0
wait "$program" || status=$?
program=""
[ "$status" = 0 ] || fail "huesmith ended with status $status: $(cat "$work/huesmith.log")"

step "all checks passed"
