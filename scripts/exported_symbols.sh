#!/bin/sh
# Checks that the shared libraries in LIBDIR export only the interface: no symbol of an internal
# namespace or class and no libcurl type in an exported name (nm -D, demangled). The one internal
# class the layer libraries share, orvane::windows::ChangeWait, is exported on purpose.
# Usage: scripts/exported_symbols.sh LIBDIR
set -eu
libdir=${1:?usage: exported_symbols.sh LIBDIR}

internal='(^|[^A-Za-z0-9_:])(wininet|relay|vcl_detail|fixtures)::'
internal="$internal|orvane::windows::([^C]|C[^h])"
internal="$internal|(^|[^A-Za-z0-9_])(TRequestCore|TRequestTicket|TCoreEvent|TOrvaneInternals|TComponentStateAccess)([^A-Za-z0-9_]|$)"
internal="$internal|\\(anonymous namespace\\)"
curl_types='(^|[^A-Za-z0-9_])(CURL[A-Za-z_]*|curl_[a-z_]+|Curl[A-Za-z]*)([^A-Za-z0-9_]|$)'

failed=0
for library in Orvane4 orvane_vcl orvane_windows orvane_wininet; do
  file=$libdir/lib$library.so
  [ -f "$file" ] || { echo "exported_symbols: $file is missing" >&2; exit 1; }
  symbols=$(nm -D --defined-only "$file" | awk '{print $3}' | c++filt)
  count=$(printf '%s\n' "$symbols" | grep -c .)
  leaks=$(printf '%s\n' "$symbols" | grep -E "$internal|$curl_types" || true)
  if [ -n "$leaks" ]; then
    echo "exported_symbols: lib$library.so exports internals:" >&2
    printf '%s\n' "$leaks" | head -20 >&2
    failed=1
  fi
  echo "exported_symbols: lib$library.so exports $count symbols"
done
# The interface itself must be there: an empty or stripped table would pass the checks above.
nm -D --defined-only "$libdir/libOrvane4.so" | c++filt | grep -q 'TOrvane::StartSync()' ||
  { echo "exported_symbols: TOrvane::StartSync is not exported" >&2; failed=1; }
nm -D --defined-only "$libdir/liborvane_wininet.so" | c++filt | grep -q 'orvane::inet::InternetOpenA(' ||
  { echo "exported_symbols: InternetOpenA is not exported" >&2; failed=1; }
exit $failed
