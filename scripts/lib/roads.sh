# Sourced by scripts/run.sh after desktop.sh: follows the road of every logger that the scenario
# plugs in, in turn, from the program's log. The scenario logs each logger it plugs in
# ("Scenario: plugged in logger N: FAMILY SERIAL") and, once it has taken every step, "Scenario:
# no step left"; a road is what the window shows from the Ready panel after the sign-in (the
# first) or from the plug-in of its logger (every later one) to the panel it ends on. Once a
# road has ended and its last panel is photographed, the file N in the road-ends folder tells
# the scenario that the road of the N-th logger plugged in has ended, for the steps that wait
# for it ("ended").
#
#   roads_follow SHOT-DIR SCRATCH-DIR ROAD-ENDS-DIR APP-PID
#                         photographs every road's panels into SHOT-DIR/SERIAL (taken in
#                         SCRATCH-DIR, moved once listed), until the scenario has no step left
#                         and the last road has ended; fails when a road did not end on
#                         ProcessCompletePanel or could not be followed
#   roads_tell_ended ROAD-ENDS-DIR
#                         with a person at the display: tells the end of every road whose last
#                         panel has been on screen for a few seconds

# Panels a road ends on. A Ready panel ends it too once its logger has been pulled out.
roads_end_panels="ProcessCompletePanel DeviceErrorPanel CloudErrorPanel NoSetupPanel BatteryDisconnectedPanel SoftwareUpdatePanel ConnectNotAuthorised"
roads_is_end_panel() { [[ " $roads_end_panels " == *" $1 "* ]]; }

# The loggers plugged in between log lines FROM and UNTIL (left out: to the end), one
# "LINE<TAB>N<TAB>FAMILY SERIAL" row each.
roads_plugs() {
  local f
  f="$(app_log_file)" && [ -n "$f" ] || return 0
  awk -F'\t' -v from="$1" -v until="${2:-}" 'NR > from && (until == "" || NR < until + 0) &&
    $3 ~ /^  Scenario: plugged in logger [0-9]+: / {
      text = $3; sub(/^  Scenario: plugged in logger /, "", text); n = text; sub(/:.*/, "", n)
      sub(/^[0-9]+: /, "", text); print NR "\t" n "\t" text }' "$f"
}
roads_scenario_over() { app_logged "Scenario: no step left"; }

# Tells the scenario that the roads of every logger plugged in before log line LINE have ended.
roads_tell_ended_before() {
  local n
  for n in $(roads_plugs 0 "$1" | cut -f2); do
    [ -e "$roads_ends/$n" ] || : >"$roads_ends/$n"
  done
}

# A listed picture leaves the scratch folder for the road's folder, named after the serial of
# the road's first logger (SERIAL-2 and so on when that serial comes again in this run).
road_list() {
  if [ -z "$roads_keep" ]; then
    local serial n=1
    serial="$(roads_plugs "$roads_from" | sed -n 1p | cut -f3 | cut -d' ' -f2)"
    roads_keep="$roads_shots/${serial:-none}"
    while [ -e "$roads_keep" ]; do n=$(( n + 1 )); roads_keep="$roads_shots/${serial:-none}-$n"; done
    mkdir -p "$roads_keep"
  fi
  mv -f "$road_shots/$1.png" "$roads_keep/$1.png"
  echo "  $1 ($roads_keep/$1.png)"
}

# Waits for the next panel after road_mark. Before the road has a logger it waits as long as the
# scenario may still plug one in (status 3 once it has no step left); after, 60 s.
roads_next_panel() {
  local waited=0
  while ! app_panel_after "$road_mark" >/dev/null; do
    if [ -z "$(roads_plugs "$roads_from")" ]; then
      roads_scenario_over && [ -z "$(roads_plugs "$roads_from")" ] && return 3
    else
      waited=$(( waited + 1 ))
      [ "$waited" -lt 300 ] || { echo "no panel after $1 for 60 s" >&2; return 1; }
    fi
    desktop_watched_ended && { echo "no panel after $1: the program has ended" >&2; return 1; }
    sleep 0.2
  done
}

# One road, from road_mark on; its loggers are those plugged in after log line roads_from.
# Status 0 when it ended on ProcessCompletePanel, 5 on another panel, 3 when the scenario ended
# before plugging a logger in for it, 1 when it could not be followed.
roads_follow_one() {
  local n=0 started="" last="the start" row line shown name rc end="" end_line loggers words
  road_missed=() road_pending=() roads_keep=""
  while :; do
    rc=0; roads_next_panel "$last" || rc=$?
    [ "$rc" = 0 ] || return "$rc"
    IFS=$'\t' read -r line _ shown <<<"$(app_panel_after "$road_mark")"
    if [ "$shown" = ReadyPanel ] && [ -n "$started" ]; then
      end="ReadyPanel (its logger was pulled out)" end_line="$line"
      road_judge
      break
    fi
    if [ "$shown" = ReadyPanel ] && [ "$roads_from" != 0 ]; then
      # The window going back once the logger before was pulled out (hidden behind the tray):
      # no panel of this road.
      road_mark="$line"
      continue
    fi
    n=$(( n + 1 ))
    name="$(printf '%02d_%s' "$n" "${shown%Panel}")"
    road_shot "$name" "$shown" || return 1
    last="$shown"
    case "$shown" in
      AttemptingToConnectPanel)
        started=1
        # The battery test runs on the same panel: photographed again once it has begun,
        # unless the road goes on without one.
        road_mark=$(( road_mark - 1 ))
        rc=0; road_shot "$(printf '%02d' $(( n + 1 )))_AttemptingToConnect_batteryTest" "$shown" \
          "Starting battery test" || rc=$?
        if [ "$rc" = 0 ]; then n=$(( n + 1 )); elif [ "$rc" = 2 ]; then road_mark="$line"; else return 1; fi
        ;;
      SetupOptionsPanel)
        # "Start new recording?" sits in the window's bottom-left corner.
        xdotool mousemove --window "$(app_window)" 80 164 click 1
        ;;
    esac
    if roads_is_end_panel "$shown"; then end="$shown" end_line="$line"; break; fi
  done
  road_judge final
  if [ "${#road_missed[@]}" != 0 ]; then
    echo "  missed (the road passed them before they could be photographed): ${road_missed[*]}"
  fi
  loggers="$(roads_plugs "$roads_from" "$end_line" | cut -f3 | awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $2, "(" $1 ")" }')"
  words="$(roads_words_of "$end_line")"
  echo "run: the road of ${loggers:-no logger} ended on $end${words:+, saying \"$words\"}"
  roads_tell_ended_before "$end_line"
  road_mark="$end_line"
  [ "$end" = ProcessCompletePanel ] || return 5
}

# What the error panel shown at log line LINE said ("Panel N says: WORDS"), if it said anything.
roads_words_of() {
  local f
  f="$(app_log_file)" && [ -n "$f" ] || return 0
  awk -F'\t' -v at="$1" 'NR > at && $3 ~ /^  Showing panel / { exit }
    NR > at && $3 ~ /^  Panel -?[0-9]+ says: / { text = $3; sub(/^  Panel -?[0-9]+ says: /, "", text) }
    END { print text }' "$f"
}

roads_follow() {
  local rc=0
  roads_follow_all "$@" || rc=$?
  app_log_known=""
  return "$rc"
}
roads_follow_all() {
  roads_shots="$1" road_shots="$2" roads_ends="$3" road_app_pid="$4"
  local rc=0 status=0 next waited
  mkdir -p "$road_shots"
  road_begin || return 1
  roads_from=0
  while :; do
    rc=0; roads_follow_one || rc=$?
    case "$rc" in
      0) ;;
      3) break ;;
      5) status=1 ;;
      *) return 1 ;;
    esac
    roads_from="$road_mark"
    # The next road begins with the next logger plugged in; the scenario may have none left.
    waited=0
    while :; do
      next="$(roads_plugs "$roads_from" | sed -n 1p | cut -f1)"
      [ -n "$next" ] && break
      roads_scenario_over && [ -z "$(roads_plugs "$roads_from")" ] && return "$status"
      desktop_watched_ended && { echo "the program has ended" >&2; return 1; }
      waited=$(( waited + 1 ))
      [ "$waited" != 25 ] || echo "run: waiting for the scenario's next step"
      sleep 0.2
    done
    road_mark="$next"
  done
  return "$status"
}

roads_tell_ended() {
  roads_ends="$1"
  local f row line time
  f="$(app_log_file)" && [ -n "$f" ] || return 0
  row="$(awk -F'\t' -v ends=" $roads_end_panels " '$3 ~ /^  Faded in panel -?[0-9]+: / {
    name = $3; sub(/^  Faded in panel -?[0-9]+: /, "", name); if (index(ends, " " name " ")) print NR "\t" $1 }' "$f" |
    tail -1)"
  [ -n "$row" ] || return 0
  IFS=$'\t' read -r line time <<<"$row"
  # Long enough for the person to read it before the scenario goes on.
  awk -v t="$(log_seconds "$time")" -v now="$(date +%s.%N)" 'BEGIN { exit !(now - t >= 5) }' || return 0
  roads_tell_ended_before "$line"
}
