#!/usr/bin/env bash
# Checks Huesmith as a packager and a new user meet it, from a finished build:
# setup.sh under a held package lock; the install after a build of the two
# programs alone, the tree it makes, uninstall and an install into ~/.local;
# the desktop entry, the AppStream metainfo, the icon, the manual pages, the
# bash completion; both programs' hardening and their write errors into
# /dev/full; then the two Debian packages that `cpack -G DEB` makes and the
# two that `dpkg-buildpackage` makes from debian/ in a clean copy of the tree:
# their files and fields, lintian's verdict, each route built twice to the
# same bytes, the autopkgtest, and the programs run from a throwaway root
# (huesmith under Xvfb, quit with q).
#
#   tools/package_test.sh [BUILD_DIR]        (default: build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
work="$(mktemp -d /tmp/huesmith-package-XXXXXX)"
server=""
program=""
manifest="$build/install_manifest.txt"

cleanup() {
  [ -n "$program" ] && kill -KILL "$program" 2>/dev/null || true
  [ -n "$server" ] && kill "$server" 2>/dev/null || true
  wait 2>/dev/null || true
  # The installs below list their files in the build's manifest: the one of
  # the user's own install comes back.
  if [ -f "$work/manifest.saved" ]; then
    cp "$work/manifest.saved" "$manifest"
  elif [ -d "$work" ]; then
    rm -f "$manifest"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
[ -f "$manifest" ] && cp "$manifest" "$work/manifest.saved"

fail() {
  echo "package test: FAILED: $*" >&2
  exit 1
}
step() { echo "package test: [${SECONDS}s] $*"; }

# The tools of the source package's build and check: debhelper, devscripts.
"$root/tools/setup.sh" --package

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

# Every file of each package, and nothing else; the installation puts both
# under the prefix.
docs_of() {
  local doc="usr/share/doc/$1"
  printf '%s\n' "$doc/README.md.gz" "$doc/changelog.gz" "$doc/copyright" \
    "$doc/examples/gradient.pcx" "$doc/examples/photo1.pcx" "$doc/examples/photo2.pcx" \
    "$doc/examples/shapes.pcx" "$doc/examples/sixteen.pal" "$doc/examples/twins.pcx"
}
batch_files=(
  usr/bin/huesmith-batch
  usr/share/bash-completion/completions/huesmith-batch
  usr/share/man/man1/huesmith-batch.1.gz
  $(docs_of huesmith-batch)
)
program_files=(
  usr/bin/huesmith
  usr/lib/mime/packages/huesmith
  usr/share/applications/huesmith.desktop
  usr/share/icons/hicolor/16x16/apps/huesmith.png
  usr/share/icons/hicolor/32x32/apps/huesmith.png
  usr/share/icons/hicolor/48x48/apps/huesmith.png
  usr/share/icons/hicolor/64x64/apps/huesmith.png
  usr/share/icons/hicolor/128x128/apps/huesmith.png
  usr/share/icons/hicolor/256x256/apps/huesmith.png
  usr/share/icons/hicolor/scalable/apps/huesmith.svg
  usr/share/man/man1/huesmith.1.gz
  usr/share/metainfo/org.huesmith.huesmith.metainfo.xml
  $(docs_of huesmith)
)
expected_files=("${batch_files[@]}" "${program_files[@]}")
icon_sizes=(16 32 48 64 128 256)

# Lintian's tags left (info only; errors and warnings fail), each with its
# reason.
# - binary-has-unneeded-section (CPack only): CPack strips the programs with
#   plain strip, which keeps the compiler's .comment section; dh_strip in the
#   dpkg route removes it.
lintian_accepted_cpack=binary-has-unneeded-section
lintian_accepted_dpkg=""

# The installs below write into the build's manifest; the user's own comes back
# at the end (cleanup).

# ---------------------------------------------------------------------------
# Setup under a held lock
# ---------------------------------------------------------------------------

step "setup.sh with dpkg's lock held and every package present"
dpkg_lock=/var/lib/dpkg/lock-frontend
if [ -w "$dpkg_lock" ]; then
  # This shell holds the lock (no process of its own to end afterwards).
  exec 9>>"$dpkg_lock"
  flock -n 9 || fail "cannot take $dpkg_lock for the test"
  timeout 60 "$root/tools/setup.sh" 9>&- || fail "setup.sh fails while another holds the dpkg lock"
  flock -u 9
  exec 9>&-
else
  echo "package test: (no write access to $dpkg_lock: the held lock is not tried)"
fi

step "setup.sh: ii, it and iW are present, others missing; apt-get waits for the lock"
# A dpkg-query and an apt-get of our own in front of PATH: the first answers
# from a table, the second records its arguments.
mkdir -p "$work/fakebin"
cat >"$work/fakebin/dpkg-query" <<'FAKE'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
for last; do :; done
case "$last" in
  cmake) echo "it " ;;
  git) echo "iW " ;;
  xdotool) echo "iU " ;;
  netpbm) echo "un " ;;
  python3) exit 1 ;;
  *) echo "ii " ;;
esac
FAKE
cat >"$work/fakebin/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$HS_FAKE_APT_LOG"
FAKE
chmod +x "$work/fakebin/dpkg-query" "$work/fakebin/apt-get"
HS_FAKE_APT_LOG="$work/apt.log" PATH="$work/fakebin:$PATH" "$root/tools/setup.sh" >/dev/null ||
  fail "setup.sh with a fake package manager"
grep -qx -- '-o DPkg::Lock::Timeout=300 -q install -y --no-install-recommends xdotool netpbm python3' \
  "$work/apt.log" || fail "setup.sh does not install exactly the missing packages, waiting for the lock: $(cat "$work/apt.log")"
grep -qx -- '-o DPkg::Lock::Timeout=300 -q update' "$work/apt.log" ||
  fail "setup.sh's apt-get update does not wait for the lock: $(cat "$work/apt.log")"

# ---------------------------------------------------------------------------
# Hardening and write errors
# ---------------------------------------------------------------------------

# check_hardened PROGRAM...: the stack protector, the fortified functions,
# read-only relocations and immediate binding, as hardening-check sees them
# (the stack clash and control-flow lines depend on the code and the C
# library's start files, and are not required).
check_hardened() {
  local report
  report="$(hardening-check "$@" 2>&1)" || true
  for line in "Position Independent Executable: yes" "Stack protected: yes" \
    "Fortify Source functions: yes" "Read-only relocations: yes" "Immediate binding: yes"; do
    [ "$(grep -cF "$line" <<<"$report")" = "$#" ] ||
      fail "not every one of $* has '$line': $report"
  done
}
step "both programs of the build are hardened"
check_hardened "$build/huesmith" "$build/huesmith-batch"

step "a write error on standard output: status 1 and a message"
write_cases=(
  "huesmith --help"
  "huesmith --version"
  "huesmith-batch --help"
  "huesmith-batch --version"
  "huesmith-batch squeeze -s -n 16 -o $work/full $root/samples/photo1.pcx"
  "huesmith-batch squeeze -s -v -n 16 -o $work/full $root/samples/photo1.pcx"
)
mkdir -p "$work/full"
for case in "${write_cases[@]}"; do
  program_name="${case%% *}"
  status=0
  DISPLAY= "$build/$program_name" ${case#* } >/dev/full 2>"$work/full.err" || status=$?
  [ "$status" = 1 ] || fail "'$case' into /dev/full ends with $status, not 1"
  grep -qx "$program_name: cannot write the standard output: No space left on device" \
    "$work/full.err" || fail "'$case' into /dev/full says: $(cat "$work/full.err")"
done

step "the messages a newcomer meets"
(cd "$work" && touch out.pcx && status=0 &&
  "$build/huesmith-batch" squeeze -n 16 -o out.pcx "$root/samples/photo1.pcx" 2>"$work/o.err" ||
  true)
grep -qx 'huesmith-batch: out.pcx: -o takes a folder; use -k to keep names' "$work/o.err" ||
  fail "-o naming a file says: $(cat "$work/o.err")"
status=0
env -u DISPLAY "$build/huesmith" 2>"$work/display.err" || status=$?
[ "$status" = 1 ] && grep -qx 'huesmith: cannot open a window: no X display (is DISPLAY set?)' \
  "$work/display.err" || fail "huesmith without DISPLAY ends with $status: $(cat "$work/display.err")"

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
step "cmake --install after a build of the two programs alone (tools/run.sh before)"
# What the install takes from the build besides the programs is gone, as
# after a build of only the programs: the install builds it again first.
rm -rf "$build/generated/icons" "$build/generated/man"/*.gz "$build/generated/doc"/*.gz
cmake --install "$build" --prefix "$prefix/usr" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "cmake --install after a build of the two programs"; }
check_tree "$prefix"
share="$prefix/usr/share"
for doc in huesmith huesmith-batch; do
  for sample in gradient.pcx photo1.pcx photo2.pcx shapes.pcx twins.pcx sixteen.pal; do
    cmp -s "$root/samples/$sample" "$share/doc/$doc/examples/$sample" ||
      fail "doc/$doc/examples/$sample is not the sample of the tree"
  done
  cmp -s "$root/README.md" <(zcat "$share/doc/$doc/README.md.gz") ||
    fail "doc/$doc/README.md.gz is not the README"
  cmp -s "$root/debian/copyright" "$share/doc/$doc/copyright" ||
    fail "doc/$doc/copyright is not debian/copyright"
done
grep -qi 'copy the examples before writing beside them' "$root/README.md" ||
  fail "the README does not say to copy the examples before writing beside them"

step "--strip: the same files, the programs without symbols"
cmake --install "$build" --prefix "$work/stripped/usr" --strip >/dev/null
check_tree "$work/stripped"
for program in huesmith huesmith-batch; do
  file "$work/stripped/usr/bin/$program" | grep -q ', stripped' ||
    fail "--strip leaves $program with its symbols"
done

step "uninstall removes what install_manifest.txt lists"
cmake --install "$build" --prefix "$work/gone/usr" >/dev/null
[ "$(grep -c '' "$manifest")" = "${#expected_files[@]}" ] ||
  fail "install_manifest.txt lists $(grep -c '' "$manifest") files, not ${#expected_files[@]}"
touch "$work/gone/usr/bin/mine"
cmake --build "$build" --target uninstall >"$work/uninstall.log" 2>&1 ||
  { cat "$work/uninstall.log" >&2; fail "the target uninstall"; }
left="$(cd "$work/gone" && find . \( -type f -o -type l \) | sort)"
[ "$left" = "./usr/bin/mine" ] || fail "after uninstall these files are left: $left"
[ ! -e "$work/gone/usr/share/doc/huesmith" ] || fail "uninstall leaves share/doc/huesmith"

step "an install into ~/.local: the desktop, man and bash find everything there"
home="$work/home"
mkdir -p "$home"
cmake --install "$build" --prefix "$home/.local" >/dev/null
(
  export HOME="$home" PATH="$home/.local/bin:/usr/bin:/bin"
  unset XDG_DATA_HOME XDG_DATA_DIRS MANPATH BASH_COMPLETION_USER_DIR
  [ "$(command -v huesmith-batch)" = "$home/.local/bin/huesmith-batch" ] ||
    fail "huesmith-batch is not found on PATH in ~/.local/bin"
  # The XDG base directories: the user's data folder is ~/.local/share.
  data="${XDG_DATA_HOME:-$HOME/.local/share}"
  [ -f "$data/applications/huesmith.desktop" ] || fail "no desktop entry in $data/applications"
  [ -f "$data/icons/hicolor/48x48/apps/huesmith.png" ] || fail "no icon in $data/icons/hicolor"
  [ -f "$data/metainfo/org.huesmith.huesmith.metainfo.xml" ] || fail "no metainfo in $data"
  for page in huesmith huesmith-batch; do
    [ "$(man -w "$page" 2>/dev/null)" = "$data/man/man1/$page.1.gz" ] ||
      fail "man -w $page does not find $data/man/man1/$page.1.gz: $(man -w "$page" 2>&1)"
  done
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader huesmith-batch
    complete -p huesmith-batch' >/dev/null 2>&1 ||
    fail "bash-completion does not load the completion from ~/.local/share"
) || exit 1

step "one version everywhere: $version"
metainfo="$share/metainfo/org.huesmith.huesmith.metainfo.xml"
[ "$("$prefix/usr/bin/huesmith-batch" --version)" = "huesmith-batch $version" ] ||
  fail "huesmith-batch --version does not print 'huesmith-batch $version'"
[ "$(DISPLAY= "$prefix/usr/bin/huesmith" --version)" = "huesmith $version" ] ||
  fail "huesmith --version does not print 'huesmith $version'"
changelog_version="$(zcat "$share/doc/huesmith/changelog.gz" | sed -n '1s/^huesmith (\([^)]*\)).*/\1/p')"
[ "$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)" = "$version" ] ||
  fail "debian/changelog's last entry is not $version"
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's last entry is '$changelog_version', not $version"
release_version="$(grep -m1 -o '<release version="[^"]*"' "$metainfo" | cut -d'"' -f2)"
[ "$release_version" = "$version" ] ||
  fail "the metainfo's last release is '$release_version', not $version"

step "desktop entry, metainfo and mailcap say what the program accepts"
desktop="$share/applications/huesmith.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
for field in "Name=Huesmith" "GenericName=Palette utility" "Icon=huesmith" \
  "Terminal=false" "Categories=Graphics;2DGraphics;" "StartupWMClass=Huesmith"; do
  grep -qxF "$field" "$desktop" || fail "the desktop entry lacks $field"
done
# Whether huesmith takes a file, as its usage says: an operand in capitals
# in the synopsis lines of --help (the first lines, up to the first that does
# not name the program) that is not an option's argument.
operands="$(DISPLAY= "$prefix/usr/bin/huesmith" --help |
  awk 'NR == 1 || /^ +huesmith/ { for (i = 2; i <= NF; i++) { w = $i; gsub(/[][|.]/, "", w);
         if (w ~ /^[A-Z][A-Z_]+$/ && prev !~ /^\[?--?[a-z]/) print w; prev = $i } next } { exit }')"
# and as it behaves: without files, a file argument is refused with status 2
# before any window opens.
status=0
DISPLAY= "$prefix/usr/bin/huesmith" "$root/samples/photo1.pcx" >/dev/null 2>&1 || status=$?
if [ -z "$operands" ]; then
  [ "$status" = 2 ] || fail "huesmith --help names no file, but a file argument ends with $status"
else
  [ "$status" != 2 ] || fail "huesmith --help names $operands, but a file argument is refused"
fi
exec_line="$(grep '^Exec=' "$desktop")"
metainfo="$share/metainfo/org.huesmith.huesmith.metainfo.xml"
mailcap="$prefix/usr/lib/mime/packages/huesmith"
# The media types of every image format the program reads, from the image
# table, one a line, in its order: the desktop entry's MimeType, the
# metainfo's media types and the mailcap entry's types are exactly these.
printf '%%HS_MEDIA_TYPE%%\n' >"$work/types.in"
"$build/tools/huesmith-media-types" "$work/types.in" "$work/types" ||
  fail "huesmith-media-types does not list the media types"
grep -qxF 'image/x-pcx' "$work/types" && grep -qxF 'image/png' "$work/types" ||
  fail "the media types lack PCX or PNG: $(tr '\n' ' ' <"$work/types")"
mime_line="$(grep '^MimeType=' "$desktop" || true)"
if [ -z "$operands" ]; then
  [ "$exec_line" = "Exec=huesmith" ] || fail "huesmith takes no file, but the entry has $exec_line"
  [ -z "$mime_line" ] || fail "huesmith takes no file, but the entry has a MimeType"
  ! grep -q '<mediatype>' "$metainfo" ||
    fail "huesmith takes no file, but the metainfo provides media types"
  [ ! -s "$mailcap" ] || fail "huesmith takes no file, but it has a mailcap entry"
else
  # Several files are taken at once: %F.
  [ "$exec_line" = "Exec=huesmith %F" ] ||
    fail "huesmith takes files, but the entry has $exec_line, not Exec=huesmith %F"
  [ "$mime_line" = "MimeType=$(tr '\n' ';' <"$work/types")" ] ||
    fail "the entry's $mime_line is not every format read: $(tr '\n' ';' <"$work/types")"
  diff -u "$work/types" <(sed -n 's|^ *<mediatype>\([^<]*\)</mediatype>$|\1|p' "$metainfo") ||
    fail "the metainfo's media types are not every format read (- expected, + metainfo)"
  diff -u "$work/types" <(cut -d';' -f1 "$mailcap") ||
    fail "the mailcap entry's types are not every format read (- expected, + mailcap)"
  ! grep -vqF '; huesmith %s; test=test -n "$DISPLAY"' "$mailcap" ||
    fail "a mailcap line does not run huesmith %s on a display: $(cat "$mailcap")"
fi
appstreamcli validate --no-net --pedantic "$metainfo" || fail "appstreamcli validate"
grep -qF '<launchable type="desktop-id">huesmith.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch huesmith.desktop"
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }
for tag in "<url type=\"homepage\">$(cache_value HS_HOMEPAGE_URL)</url>" \
  "<url type=\"bugtracker\">$(cache_value HS_BUGTRACKER_URL)</url>" \
  "<developer_name>$(cache_value HS_DEVELOPER_NAME)</developer_name>"; do
  grep -qF "$tag" "$metainfo" || fail "the metainfo lacks $tag"
done
# Each screenshot is a picture of docs/ that the README shows.
shots="$(grep -o '<image>[^<]*</image>' "$metainfo" | sed 's|.*/\([^/<]*\)</image>|\1|')"
[ -n "$shots" ] || fail "the metainfo has no screenshots"
for shot in $shots; do
  [ -f "$root/docs/$shot" ] || fail "the screenshot $shot is not in docs/"
  grep -qF "(docs/$shot)" "$root/README.md" || fail "the README does not show docs/$shot"
done
[ "$(sed -n 's/^Source: //p' "$root/debian/copyright")" = "$(cache_value HS_HOMEPAGE_URL)" ] ||
  fail "debian/copyright's Source is not the home page HS_HOMEPAGE_URL"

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
  for section in ENVIRONMENT FILES "EXIT STATUS" EXAMPLES BUGS AUTHORS COPYRIGHT "SEE ALSO"; do
    grep -qx "$section" "$work/$page.txt" || fail "$page.1 has no section $section"
  done
  grep -q "$(cache_value HS_BUGTRACKER_URL)" "$work/$page.txt" ||
    fail "$page.1's BUGS does not give the bug tracker"
  grep -q "/usr/share/doc/$page/examples" "$work/$page.txt" ||
    fail "$page.1 does not name its package's examples folder"
done
grep -q '~/.allegrorc' "$work/huesmith.txt" || fail "huesmith.1 does not name ~/.allegrorc"
grep -A3 '^ENVIRONMENT' "$work/huesmith.txt" | grep -q DISPLAY ||
  fail "huesmith.1's ENVIRONMENT does not explain DISPLAY"
usage="$(DISPLAY= "$prefix/usr/bin/huesmith" --help)"
for word in $(grep -oE '(^|[ [])--?[a-z][a-z0-9-]*' <<<"$usage" | tr -d ' [' | sort -u); do
  grep -qwe "$word" "$work/huesmith.txt" || fail "huesmith.1 does not mention $word"
done
usage="$("$prefix/usr/bin/huesmith-batch" -h)"
words="$(grep -oE '(^|[ [])--?[a-z][a-z0-9-]*' <<<"$usage" | tr -d ' [' | sort -u)"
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
  "huesmith-batch squeeze -|-- --help -h -n -o --colours --output -P --palette-out --palette-format -k --keep-names --in-place -N --no-clobber -v --verbose -j --jobs -s --summary -@ --files-from -0 --null --no-wait -q --quality --dither --max-memory --format --png-bits --reserve --key-colour --key-index --fixed --range --alpha-cut --report --distance --depth --sort --drop-unused --keep-unused"
  "huesmith-batch force -|-- --help --palette-bits --reserve -h -o -p --palette --output -k --keep-names --in-place -N --no-clobber -v --verbose -j --jobs -s --summary -@ --files-from -0 --null --no-wait -q --quality --dither --max-memory --format --png-bits --key-colour --key-index --fixed --range --alpha-cut --report --per-folder --group-size --distance --depth --sort --drop-unused --keep-unused"
  "huesmith-batch blend -q --fa|--favour"
  "huesmith-batch blend -q --favour |"
  "huesmith-batch blend -q --di|--dither --distance"
  "huesmith-batch force --distance |ciede2000 oklab rgb"
  "huesmith-batch squeeze --sort |hue lightness none usage"
  "huesmith-batch squeeze --depth |12bit 15bit 18bit 24bit 3 4 5 6 7 8 9bit"
  "huesmith-batch blend -q --dither --max-memory |"
  "huesmith-batch augment -p c.pal --reserve |"
  "huesmith-batch augment --palette-o|--palette-out"
  "huesmith-batch force -k -P |c.pal d.gpl e.act f.hex folder g.txt i.jasc"
  "huesmith-batch blend --palette-format |act gpl hex jasc lmp pal raw riff txt vga"
  "huesmith-batch augment --palette-bits |6 8"
  "huesmith-batch force -@ |-dash.pcx B.PCX a.pcx c.pal d.gpl e.act f.hex folder g.txt h.png i.jasc"
  "huesmith-batch squeeze -n |"
  "huesmith-batch blend -j |"
  "huesmith-batch blend -n 16 |-dash.pcx B.PCX a.pcx folder h.png"
  "huesmith-batch augment -p |B.PCX a.pcx c.pal d.gpl e.act f.hex folder g.txt h.png i.jasc -dash.pcx"
  "huesmith-batch force -p |B.PCX a.pcx c.pal d.gpl e.act f.hex folder g.txt h.png i.jasc -dash.pcx"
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
# The Debian packages
# ---------------------------------------------------------------------------

arch="$(dpkg --print-architecture)"
# Reproducible: the packages' times are those of the last commit.
SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)"
export SOURCE_DATE_EPOCH

# check_debs DIR ROUTE ACCEPTED [SOURCE]: DIR holds the two packages, each
# with exactly its files, its fields and its dependencies, and lintian passes
# them (and the source package's .dsc), the tags ACCEPTED left out.
check_debs() {
  local dir="$1" route="$2" accepted="$3" package deb depends
  for package in huesmith huesmith-batch; do
    deb="$dir/${package}_${version}_$arch.deb"
    [ -f "$deb" ] || fail "$route made no $(basename "$deb")"
    [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$route: $deb is not named $package"
    [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$route: $package's version is not $version"
    [ "$(dpkg-deb -f "$deb" Section)" = graphics ] || fail "$route: $package's section is not graphics"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$route: $package has no maintainer"
    if [ "$package" = huesmith ]; then
      want=("${program_files[@]}")
    else
      want=("${batch_files[@]}")
    fi
    diff -u <(printf '%s\n' "${want[@]}" | sort) \
      <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -n 's|^\./||; /[^/]$/p' | sort) ||
      fail "$route: $package's files differ from the list (- expected, + packaged)"
  done
  depends="$(dpkg-deb -f "$dir/huesmith-batch_${version}_$arch.deb" Depends)"
  [[ $depends == *libc6* && $depends == *libimagequant0* ]] ||
    fail "$route: huesmith-batch's dependencies lack the C library or libimagequant: $depends"
  [[ $depends != *allegro* && $depends != *libx11* && $depends != *huesmith* ]] ||
    fail "$route: huesmith-batch depends on Allegro, X or huesmith: $depends"
  depends="$(dpkg-deb -f "$dir/huesmith_${version}_$arch.deb" Depends)"
  [[ $depends == *liballegro4.4* && $depends == *libc6* ]] ||
    fail "$route: huesmith's dependencies lack Allegro or the C library: $depends"
  # The two packages share no file: neither needs the other.
  [[ $depends != *huesmith-batch* ]] || fail "$route: huesmith depends on huesmith-batch"

  local out="$work/lintian-$route.txt" status=0
  lintian --pedantic --fail-on error,warning --display-info ${accepted:+--suppress-tags "$accepted"} \
    "$dir/huesmith_${version}_$arch.deb" "$dir/huesmith-batch_${version}_$arch.deb" \
    "${@:4}" >"$out" 2>&1 || status=$?
  sed '/running with root privileges/d; s/^/  /' "$out"
  [ "$status" = 0 ] || fail "lintian reports errors or warnings on the $route packages"
}

step "cpack -G DEB, twice: two packages, the same bytes, and nothing else built"
# A program of the build that no package holds, set aside: cpack builds what
# it packages only, so it stays missing.
aside="$build/tools/track_demo"
[ -f "$aside" ] || fail "no $aside in the build"
mv "$aside" "$work/track_demo.aside"
for run in 1 2; do
  cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/cpack$run" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
  # The second from a tree whose files are newer.
  touch "$root/debian/copyright" "$build/huesmith-batch"
done
built_anyway=0
[ -e "$aside" ] && built_anyway=1
mv -f "$work/track_demo.aside" "$aside"
[ "$built_anyway" = 0 ] || fail "cpack built more than it packages ($aside)"
for package in huesmith huesmith-batch; do
  cmp "$work/cpack1/${package}_${version}_$arch.deb" "$work/cpack2/${package}_${version}_$arch.deb" ||
    fail "cpack's $package package differs between two runs"
done
check_debs "$work/cpack1" cpack "$lintian_accepted_cpack"

step "dpkg-buildpackage in a clean copy of the tree, twice: the same bytes"
# The tree's files as git knows them (the committed and the new ones, not
# what .gitignore leaves out: no build folder).
copy_tree() {
  rm -rf "$1"
  mkdir -p "$1"
  (cd "$root" && git ls-files -co --exclude-standard -z |
    xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
    xargs -0 cp --parents -t "$1")
}
# The source package too, for lintian's checks of debian/ itself.
copy_tree "$work/src/huesmith"
(cd "$work/src" && dpkg-source -b huesmith) >"$work/dpkg-source.log" 2>&1 ||
  { cat "$work/dpkg-source.log" >&2; fail "dpkg-source -b"; }
mkdir -p "$work/source"
mv "$work/src/huesmith_$version.dsc" "$work/src/huesmith_$version.tar.xz" "$work/source/"
for run in 1 2; do
  copy_tree "$work/src/huesmith"
  (cd "$work/src/huesmith" &&
    DEB_BUILD_OPTIONS="nocheck parallel=$(nproc)" dpkg-buildpackage -us -uc -b) \
    >"$work/dpkg-buildpackage.log" 2>&1 ||
    { tail -n 40 "$work/dpkg-buildpackage.log" >&2; fail "dpkg-buildpackage"; }
  mkdir -p "$work/dpkg$run"
  mv "$work/src/"*.deb "$work/dpkg$run/"
  [ "$run" = 1 ] && cp "$work/src/huesmith_${version}_$arch.changes" "$work/dpkg1/"
  rm -rf "$work/src"
done
for package in huesmith huesmith-batch; do
  cmp "$work/dpkg1/${package}_${version}_$arch.deb" "$work/dpkg2/${package}_${version}_$arch.deb" ||
    fail "dpkg-buildpackage's $package package differs between two builds"
done
check_debs "$work/dpkg1" dpkg "$lintian_accepted_dpkg" "$work/source/huesmith_$version.dsc"

step "both routes' programs are hardened"
for route in cpack1 dpkg1; do
  for package in huesmith huesmith-batch; do
    dpkg -x "$work/$route/${package}_${version}_$arch.deb" "$work/x-$route"
  done
  check_hardened "$work/x-$route/usr/bin/huesmith" "$work/x-$route/usr/bin/huesmith-batch"
done

step "the autopkgtest on the unpacked huesmith-batch"
mkdir -p "$work/autopkgtest"
PATH="$work/x-dpkg1/usr/bin:$PATH" HS_EXAMPLES="$work/x-dpkg1/usr/share/doc/huesmith-batch/examples" \
  AUTOPKGTEST_TMP="$work/autopkgtest" "$root/debian/tests/batch-examples" >/dev/null ||
  fail "debian/tests/batch-examples"
grep -q '^Tests: batch-examples$' "$root/debian/tests/control" ||
  fail "debian/tests/control does not run batch-examples"

step "dpkg -x into a throwaway root"
for package in huesmith huesmith-batch; do
  dpkg -x "$work/dpkg1/${package}_${version}_$arch.deb" "$work/root"
done
check_tree "$work/root"
bin="$work/root/usr/bin"
examples="$work/root/usr/share/doc/huesmith-batch/examples"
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
