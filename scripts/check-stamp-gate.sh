#!/usr/bin/env bash
# Fails when a writer of dated table rows could print a date or time that
# did not pass the stamp gate (instrument/StampGate.h).
#
# The gate's writers take a GatedStamp, which only the gate makes; so it is
# enough that no writer's source makes a date text by other means. A date
# or time text needs its separators or a date formatter: the writers' own
# sources may use neither. The writers are the converters and RAM and
# archive row writers (download/) and the RAM samples rows (link/).
set -uo pipefail
root=${1:-$(dirname "$0")/..}
cd "$root" || exit 2

# file:token pairs allowed, each with its reason.
allow=(
  # The packed-date text utility of the conversion helpers; tables take
  # their dates through the gate (its names are refused everywhere else).
  "download/ConvertUtils.cpp:*"
  "download/ConvertUtils.h:*"
  # A path's folder separator, not a date.
  "download/ConvertSort.cpp:'/'"
)

files=$(ls download/*.cpp download/*.h link/DownloadFiles.cpp 2>/dev/null)
[ -n "$files" ] || { echo "no row writers found under $root"; exit 2; }
bad=0
# Separators of a date or time, as characters, texts or in a format.
pattern="datesep|timesep|formatdate|formattime|strftime|packeddate|hextimestamp|'/'|\"/\""
pattern+="|%[0-9]*d%c|%c%[0-9]*d|%[0-9]*d[/:.-]%|%[0-9]*d[/:.-]|[/:-]%[0-9]*d"
while IFS= read -r hit; do
  [ -z "$hit" ] && continue
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  code=${text%%//*} # comments say what they like
  token=$(printf '%s' "$code" | grep -ioE "$pattern" | head -n1)
  [ -z "$token" ] && continue
  ok=0
  for a in "${allow[@]}"; do
    if [ "$a" = "$file:*" ] || [ "$a" = "$file:$token" ]; then ok=1; fi
  done
  # A gated packed date is the gate's own call.
  if printf '%s' "$code" | grep -q 'StampGate::PassPackedDate' &&
     ! printf '%s' "$code" | sed 's/StampGate::PassPackedDate//' | grep -qiE "$pattern"; then ok=1; fi
  if [ $ok = 0 ]; then
    echo "$file:$line: a date or time made outside the stamp gate ($token)"
    bad=1
  fi
done < <(grep -niE "$pattern" $files)

# The gate's writers take only a gated stamp, and only the gate makes one.
header=instrument/StampGate.h
if ! grep -q 'friend class StampGate;' "$header" ||
   ! awk '/^class GatedStamp/,/^};/' "$header" | awk '/private:/{p=1} p' | grep -q 'explicit GatedStamp('; then
  echo "$header: GatedStamp must be made by StampGate alone"
  bad=1
fi
while IFS= read -r decl; do
  case "$decl" in
    *"const GatedStamp&"*) ;;
    *) echo "$header: a stamp writer that takes no gated stamp: $decl"; bad=1 ;;
  esac
done < <(grep -E '^(char\*|void|CString) +(Put|Append)?Stamp' "$header")
exit $bad
