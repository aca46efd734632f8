#!/bin/sh
# Counts the syncs and renames in an strace log (strace -f -y) by the file they touch: the queue journal,
# the commit notes, the drop marker, the output ledger, the outputs' temporary files, and the data folder
# itself (the folder sync after each atomic replace there). A call split over two lines by another thread
# is counted once, at its first line, which names the file.
set -eu
trace=${1:?usage: count-syncs.sh TRACE}
grep -E '(fsync|fdatasync|rename|renameat|renameat2)\(' "$trace" | awk '
{
    kind = ($0 ~ /sync\(/) ? "sync" : "rename"
    what = "other"
    if ($0 ~ /pending-tasks/) what = "journal"
    else if ($0 ~ /pending-commits/) what = "commit notes"
    else if ($0 ~ /watch-ledger/) what = "ledger"
    else if ($0 ~ /pending-drop/) what = "drop marker"
    else if ($0 ~ /\.mirelo-/) what = "outputs"
    else if (kind == "sync" && $0 ~ /\/data>/) what = "data folder"
    count[what " " kind]++
}
END { for (k in count) printf "%-24s %d\n", k, count[k] }' | sort
