#!/bin/sh
# Installs the build into a scratch folder and packs it with CPack, then checks that
# both hold exactly the programs this build makes and the wizard's help file, side by
# side; on Linux also that the package names the libraries the programs need, on
# Windows that the programs need no DLL besides the system's.
#   check-package.sh BUILD_DIR SCRATCH_DIR FILE...
set -eu
build=$1
scratch=$2
shift 2
rm -rf "$scratch"
mkdir -p "$scratch"
expected=$(printf '%s\n' "$@" | sort)

cmake --install "$build" --prefix "$scratch/folder" >"$scratch/install.log"
installed=$(cd "$scratch/folder" && find . -type f | sed 's|^\./||' | sort)
if [ "$installed" != "$expected" ]; then
  printf 'installed:\n%s\nexpected:\n%s\n' "$installed" "$expected" >&2
  exit 1
fi
for file in "$@"; do
  case $file in
    *.chm) ;;
    *) [ -x "$scratch/folder/$file" ] || { echo "$file is not executable" >&2; exit 1; } ;;
  esac
done

cpack --config "$build/CPackConfig.cmake" -B "$scratch/packages" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; exit 1; }
package=$(find "$scratch/packages" -maxdepth 1 -type f \( -name '*.deb' -o -name '*.zip' \))
[ -n "$package" ] || { echo "cpack made no package" >&2; cat "$scratch/cpack.log" >&2; exit 1; }
case $package in
  *.deb)
    packed=$(dpkg-deb -c "$package" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./opt/relaydesk/||' | sort)
    depends=$(dpkg-deb -f "$package" Depends)
    case $depends in
      *libqt6widgets6*libstdc++6*) ;;
      *) echo "the package names too few libraries: $depends" >&2; exit 1 ;;
    esac
    ;;
  *.zip)
    packed=$(cmake -E tar tf "$package" | grep -v '/$' | sort)
    # No DLL travels in the package, so a program may import only the system's own:
    # not the compiler's runtime, nor a library of the build machine (lib*.dll).
    for program in "$scratch/folder"/*.exe; do
      foreign=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^[[:space:]]*DLL Name: //p' | grep -i '^lib' || true)
      [ -z "$foreign" ] || { echo "$program needs DLLs that are not packed: $foreign" >&2; exit 1; }
    done
    ;;
esac
if [ "$packed" != "$expected" ]; then
  printf 'packed in %s:\n%s\nexpected:\n%s\n' "$package" "$packed" "$expected" >&2
  exit 1
fi
echo "$package: $(echo "$packed" | tr '\n' ' ')"
