#!/usr/bin/env bash
# How strong the link simulation is: each guard of the link is taken out in turn (a patch of
# tools/guards), in a scratch copy of the committed tree, which is built (RelWithDebInfo, through
# ccache) and run through kiv_link_simulation. The table gives, for each guard, the first seed LOST
# that the tree as it is does not lose, how many such seeds, and how many LOST in all; a guard whose
# taking out loses no seed beyond the tree's own is one the simulation does not find. The last column
# is the first seed that ends worse without the guard in any way (SAME to SAFE too): a guard that
# keeps loggers coming through, rather than keeping them from harm, is found only there.
#
#   bash scripts/guard-table.sh [--seeds N] [--from N] [--jobs N] [--build-jobs N] [--keep DIR] [GUARD...]
#
# GUARD names a patch (tools/guards/GUARD.patch); without any, every patch is taken out in turn.
# --keep DIR leaves the scratch trees and each run's --list output in DIR (made anew). Run it with
# the cores and niceness the machine allows, e.g. `taskset -c 2-7 nice bash scripts/guard-table.sh`.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seeds=2000 from=1 jobs=4 buildJobs=4 keep=""
guards=()
usage() { sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; }
while [ $# -gt 0 ]; do
  case "$1" in
    --seeds) seeds="$2"; shift 2 ;;
    --from) from="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --build-jobs) buildJobs="$2"; shift 2 ;;
    --keep) keep="$2"; shift 2 ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "guard-table.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) guards+=("$1"); shift ;;
  esac
done
for number in "$seeds" "$from" "$jobs" "$buildJobs"; do
  case "$number" in ''|*[!0-9]*) echo "guard-table.sh: \"$number\" is not a number" >&2; exit 2 ;; esac
done
if [ ${#guards[@]} -eq 0 ]; then
  for patch in "$root"/tools/guards/*.patch; do guards+=("$(basename "$patch" .patch)"); done
fi
for guard in "${guards[@]}"; do
  if [ ! -f "$root/tools/guards/$guard.patch" ]; then
    echo "guard-table.sh: no patch tools/guards/$guard.patch" >&2; exit 2
  fi
done

if [ -n "$keep" ]; then
  rm -rf "$keep"; mkdir -p "$keep"; scratch="$(cd "$keep" && pwd)"
else
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/kiv-guards-XXXXXX")"
  trap 'rm -rf "$scratch"' EXIT
fi

# Builds the committed tree with `patch` applied (none: as it is) in $scratch/NAME and leaves the
# --list output of its run in $scratch/NAME.list.
run() {
  local name="$1" patch="$2" tree="$scratch/$1"
  mkdir -p "$tree"
  git -C "$root" archive HEAD | tar -x -C "$tree"
  # run is called where a failure does not end the script: each step's failure is returned.
  if [ -n "$patch" ] && ! (cd "$tree" && git apply "$patch"); then
    echo "guard-table.sh: $patch does not apply to the committed tree" >&2
    return 2
  fi
  # The same folder layout as a build of the tree itself, so that ccache finds what it built.
  export CCACHE_BASEDIR="$tree" CCACHE_NOHASHDIR=1
  if ! cmake -S "$tree" -B "$tree/build/rel" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$tree.build.log" 2>&1 ||
    ! ninja -C "$tree/build/rel" -j"$buildJobs" kiv_link_simulation >>"$tree.build.log" 2>&1; then
    echo "guard-table.sh: $name does not build; see $tree.build.log" >&2
    return 1
  fi
  "$tree/build/rel/tools/kiv_link_simulation" --seeds "$seeds" --from "$from" --jobs "$jobs" --list \
    >"$scratch/$name.list" || true
  if [ -z "$keep" ]; then rm -rf "$tree"; fi
}

# A seed LOST or REFUSED (a logger with no fault of its own not brought through) counts alike.
lostSeeds() { sed -n 's/^seed \([0-9]*\) \(LOST\|REFUSED\):.*/\1/p' "$1"; }

# The first seed whose class in list $2 is worse than in list $1 (SAME, SAFE, RESIDUAL, then REFUSED
# and LOST).
firstWorse() {
  awk 'function rank(c) { return c == "SAME:" ? 0 : c == "SAFE:" ? 1 : c == "RESIDUAL:" ? 2 : 3 }
       $1 == "seed" { if (FNR == NR) before[$2] = rank($3); else if ($2 in before && rank($3) > before[$2]) print $2 }' \
    "$1" "$2" | sort -n | sed -n '1p'
}

started=$SECONDS
run as-it-is "" || { echo "guard-table.sh: the tree as it is does not build" >&2; exit 1; }
failed=0
lostSeeds "$scratch/as-it-is.list" | sort >"$scratch/as-it-is.lost"
printf '%-26s %-16s %-28s %-12s %s\n' "guard taken out" "first LOST seed" "LOST beyond the tree's own" "LOST in all" \
  "first seed worse"
printf '%-26s %-16s %-28s %-12s %s\n' "(none: the tree as it is)" "$(sort -n "$scratch/as-it-is.lost" | sed -n '1p')" "-" \
  "$(wc -l <"$scratch/as-it-is.lost")" "-"
for guard in "${guards[@]}"; do
  status=0
  run "$guard" "$root/tools/guards/$guard.patch" || status=$?
  if [ "$status" != 0 ]; then
    if [ "$status" = 2 ]; then printf '%-26s %s\n' "$guard" "does not apply"; else printf '%-26s %s\n' "$guard" "does not build"; fi
    failed=1
    continue
  fi
  lostSeeds "$scratch/$guard.list" | sort >"$scratch/$guard.lost"
  beyond="$(comm -23 "$scratch/$guard.lost" "$scratch/as-it-is.lost" | sort -n)"
  first="$(printf '%s\n' "$beyond" | sed -n '1p')"
  count="$(printf '%s' "$beyond" | grep -c . || true)"
  worse="$(firstWorse "$scratch/as-it-is.list" "$scratch/$guard.list")"
  printf '%-26s %-16s %-28s %-12s %s\n' "$guard" "${first:-none}" "$count" "$(wc -l <"$scratch/$guard.lost")" \
    "${worse:-none}"
done
echo "seeds $from-$((from + seeds - 1)), $((SECONDS - started)) s"
# A patch that does not apply or build measures nothing: the table is not whole.
exit "$failed"
