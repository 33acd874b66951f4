#!/bin/bash
# Installs a build under a fresh prefix and checks the layout the programs
# expect when installed: the programs in bin/, the modules and the
# encryption library in lib/tessivo/, the office helper in share/tessivo/,
# a valid desktop entry whose icon is in the icon theme, none of them
# writable by others, no program looking for its libraries in
# the build folder, and the installed server making a sample archive from
# there once the build folder cannot be reached through its search paths.
#   installedlayout.sh BUILD-DIR SOURCE-DIR
set -u
build="$1"
source="$2"
prefix="$(mktemp -d)"
trap 'chmod -R u+w "$prefix" 2>/dev/null; rm -rf "$prefix"' EXIT
failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

if ! cmake --install "$build" --prefix "$prefix/usr" >"$prefix/install.log" 2>&1; then
  cat "$prefix/install.log"
  fail "cmake --install"
  exit 1
fi
root="$prefix/usr"

for file in bin/tessivo bin/tessivo-send bin/tessivo-server lib/tessivo/libcelmask.so \
            share/tessivo/tessivo-office-helper.py; do
  [ -f "$root/$file" ] || fail "$file is not installed"
done
# The desktop's application menus list the client from its entry, with its
# icon from the theme's folders.
entry="$root/share/applications/tessivo.desktop"
if [ -f "$entry" ]; then
  desktop-file-validate "$entry" || fail "share/applications/tessivo.desktop does not validate"
  grep -qx 'Exec=tessivo' "$entry" || fail "the desktop entry does not start tessivo"
  grep -qx 'Icon=tessivo' "$entry" || fail "the desktop entry does not name the icon tessivo"
  grep -q '^GenericName\[ru\]=.' "$entry" || fail "the desktop entry has no Russian name"
else
  fail "share/applications/tessivo.desktop is not installed"
fi
for icon in scalable/apps/tessivo.svg 48x48/apps/tessivo.png 256x256/apps/tessivo.png; do
  [ -s "$root/share/icons/hicolor/$icon" ] || fail "share/icons/hicolor/$icon is not installed"
done

for program in tessivo tessivo-send tessivo-server; do
  [ -x "$root/bin/$program" ] || fail "bin/$program is not a program"
done
modules=$(find "$root/lib/tessivo" -maxdepth 1 -name 'tessivo-*.so' | wc -l)
[ "$modules" -gt 0 ] || fail "no module in lib/tessivo"

# Whatever the programs take parts from must not be writable by others.
while IFS= read -r -d '' path; do
  fail "$path is writable by others"
done < <(find "$root" \( -perm -o+w -o -perm -g+w \) ! -type l -print0)

# The search paths the installed programs and libraries carry name nothing
# of the build or the source folder.
while IFS= read -r -d '' file; do
  if readelf -h "$file" >/dev/null 2>&1; then
    paths="$(readelf -d "$file" 2>/dev/null | sed -n 's/.*(\(RUNPATH\|RPATH\)).*\[\(.*\)\]/\2/p')"
    case "$paths" in
      *"$build"*|*"$source"*) fail "${file#$root/} searches $paths" ;;
    esac
  fi
done < <(find "$root" -type f -print0)

# The installed server runs from its place: it makes a sample archive.
data="$prefix/data"
if ! printf 'Sample-pass-1\n' | "$root/bin/tessivo-server" sample --data "$data/archive" >"$prefix/sample.log" 2>&1; then
  cat "$prefix/sample.log"
  fail "the installed server did not make a sample archive"
fi
[ -f "$data/archive/archive.db" ] || fail "the sample archive has no archive.db"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "installed layout: ok"
