#!/bin/sh
# Fails when the tree talks about where its behaviour was written down or about how the work is
# organised, instead of about the code: the system's own words only.
# Usage: wording.sh SOURCE_DIR
set -u
cd "$1" || exit 2

# One extended regular expression a line, matched regardless of case; "case:" asks for case.
patterns='specification
\bspecs?\b
case:\bPart [0-9]
case:\bCONTRACT\b
\b(next|later|future|this|its|an|the|following|earlier) issues?\b
\bper section\b'

list=$(mktemp)
found=$(mktemp)
trap 'rm -f "$list" "$found"' EXIT
{ git ls-files -- src tests docs apps bench examples scripts README.md CMakeLists.txt .ci 2>/dev/null ||
  find src tests docs apps bench examples scripts README.md CMakeLists.txt .ci -type f; } |
  grep -v -e 'LICENSE' -e '^tests/wording\.sh$' >"$list"

status=0
while IFS= read -r pattern; do
  case "$pattern" in
    case:*) flags=-nE; pattern=${pattern#case:} ;;
    *) flags=-niE ;;
  esac
  if xargs grep -I -H $flags -e "$pattern" -- <"$list" >"$found"; then
    echo "forbidden wording /$pattern/:"
    cat "$found"
    status=1
  fi
done <<EOF_PATTERNS
$patterns
EOF_PATTERNS
exit $status
