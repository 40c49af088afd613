#!/usr/bin/env bash
# The screen runtime in a real terminal: tmux at 80 x 25 runs the screen demo
# and checks box characters, colours, keys, the too-small message, and that
# the terminal is given back as it was, after a normal end and after SIGTERM.
set -euo pipefail

build=$1
demo=$(cd "$build" && pwd)/screen_demo
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset NO_COLOR

work=$(mktemp -d)
# A server of its own for each session: a new server on the socket of one
# that is still shutting down can fail to start.
socket_base="tobrix_screen_$$"
socket=$socket_base
cat > "$work/tmux.conf" <<'CONF'
set -g status off
set -g default-terminal tmux-256color
set -s escape-time 0
CONF
tm() { tmux -L "$socket" -f "$work/tmux.conf" "$@"; }
cleanup() {
  for socket in "$socket_base" "${socket_base}_small"; do tm kill-server 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Waits up to 10 s for a command to succeed.
wait_for() {
  for _ in $(seq 100); do
    if eval "$1"; then return 0; fi
    sleep 0.1
  done
  echo "timed out waiting for: $1" >&2
  return 1
}
pane() { tm capture-pane -p -t main "$@"; }
prompt_shown() { pane | grep -qx '\$ *'; }
flags() { tm display -p -t main '#{alternate_on} #{cursor_flag} #{keypad_cursor_flag} #{keypad_flag}'; }

# A shell in the pane runs each program and records the terminal settings
# before and after it.
start_session() {  # width height
  tm new-session -d -x "$1" -y "$2" -s main -c "$work" "bash --norc --noprofile"
  tm send-keys -t main "PS1='$ '; ulimit -c 0" Enter
  wait_for prompt_shown
}
# (through a script, as an interactive shell drops the rest of a command
# line whose program died of SIGINT)
cat > "$work/run.sh" <<'RUN'
name=$1
shift
stty -g > "$name.before"
"$@"
echo $? > "$name.rc"
stty -g > "$name.after"
RUN
run_in_pane() {  # name, command...
  local name=$1
  shift
  rm -f "$work/$name".*
  tm send-keys -t main "bash $work/run.sh $work/$name $*" Enter
}
check_restored() {  # name, flags seen before
  local name=$1 before=$2
  wait_for "[ -s $work/$name.after ]"
  cmp -s "$work/$name.before" "$work/$name.after" || fail "$name: stty settings changed"
  [ "$(flags)" = "$before" ] || fail "$name: terminal flags '$(flags)', expected '$before'"
}

start_session 80 25
shell_flags=$(flags)

# 1. Box characters and colours.
run_in_pane keys "$demo keys $work/keys.log"
wait_for "[ -s $work/keys.log.pid ]"
wait_for "pane | grep -q 'Screen demo'"
screen_text=$(pane)
row() { sed -n "$(($1 + 1))p" <<<"$screen_text"; }
top="╔$(printf '═%.0s' $(seq 78))╗"
band="╠$(printf '═%.0s' $(seq 78))╣"
[ "$(row 0)" = "$top" ] || fail "top frame row: $(row 0)"
[ "$(row 3)" = "$band" ] || fail "title band row: $(row 3)"
bottom="╚$(printf '═%.0s' $(seq 78))╝"
[ "$(row 24)" = "$bottom" ] || fail "bottom frame row: $(row 24)"
[[ "$(row 6)" == "║    │╚╔╗╝│─█▒      │"* ]] || fail "box characters: $(row 6)"
[ "${#screen_text}" -gt 0 ] && [ "$(wc -l <<<"$screen_text")" -eq 25 ] || fail "pane is not 25 rows"
coloured=$(pane -e)
crow() { sed -n "$(($1 + 1))p" <<<"$coloured"; }
esc=$'\e'
[[ "$(crow 0)" == *"${esc}[37m${esc}[44m╔"* || "$(crow 0)" == *"${esc}[37;44m╔"* ]] ||
  fail "frame not white on blue"
[[ "$(crow 1)" == *"${esc}[93mScreen demo"* ]] || fail "title not bright yellow"
[[ "$(crow 2)" == *"${esc}[30m${esc}[47mreverse bar"* || "$(crow 2)" == *"${esc}[30;47mreverse bar"* ]] ||
  fail "reverse bar not black on white"

# 2. Keys: one at a time, so that Esc is not taken for Alt with the next.
keys=(Up Down Left Right PPage NPage Home End IC DC C-Left C-Right C-Home C-End C-PPage C-NPage
      F1 F2 F10 S-F1 C-F1 M-F1 M-a M-z M-1 M-0 Escape Enter BSpace Tab BTab C-l x)
for k in "${keys[@]}"; do
  tm send-keys -t main "$k"
  sleep 0.05
done
tm send-keys -t main -l '╚é'
sleep 0.05
tm send-keys -t main Q
check_restored keys "$shell_flags"
expected="5 72|24 80|19 75|4 77|18 73|3 81|1 71|6 79|22 82|7 83|26 115|2 116|29 119|23 117|31 132|\
30 118|28 59|-1 60|-9 68|-10 84|-20 94|-30 104|286 30|300 44|376 120|385 129|27 0|13 0|8 0|9 0|\
271 15|120 0|200 0|130 0|81 0"
got=$(paste -sd'|' "$work/keys.log")
[ "$got" = "$expected" ] || fail "keys: got $got"
[ "$(cat "$work/keys.rc")" = 0 ] || fail "keys: exit status $(cat "$work/keys.rc")"
pane | grep -q 'Screen demo' && fail "the program's screen is still shown after it ended"

# 2b. Ctrl-C is no key: it ends the program (PgDn has a sequence of its own).
run_in_pane ctrlc "$demo keys $work/ctrlc.log"
wait_for "[ -s $work/ctrlc.log.pid ]"
wait_for "pane | grep -q 'Screen demo'"
tm send-keys -t main NPage
sleep 0.05
tm send-keys -t main C-c
check_restored ctrlc "$shell_flags"
[ "$(cat "$work/ctrlc.rc")" = 130 ] || fail "Ctrl-C: exit status $(cat "$work/ctrlc.rc")"
[ "$(paste -sd'|' "$work/ctrlc.log")" = "3 81" ] || fail "Ctrl-C: keys $(paste -sd'|' "$work/ctrlc.log")"

# 3. SIGTERM, SIGHUP and SIGINT give the terminal back too.
for sig in TERM HUP INT; do
  run_in_pane "sig$sig" "$demo keys $work/sig$sig.log"
  wait_for "[ -s $work/sig$sig.log.pid ]"
  wait_for "pane | grep -q 'Screen demo'"
  kill -"$sig" "$(cat "$work/sig$sig.log.pid")"
  check_restored "sig$sig" "$shell_flags"
  [ "$(cat "$work/sig$sig.rc")" = $((128 + $(kill -l "$sig"))) ] ||
    fail "SIG$sig: exit status $(cat "$work/sig$sig.rc")"
done

# 4. A runtime error: message on row 0, a key, a status that is not 0.
run_in_pane error "$demo error"
wait_for "pane | head -1 | grep -q 'zero divide'"
tm send-keys -t main x
check_restored error "$shell_flags"
[ "$(cat "$work/error.rc")" != 0 ] || fail "runtime error: exit status 0"

# 5. NO_COLOR: no colours, reverse video for the bar.
run_in_pane nocolour "env NO_COLOR=1 $demo keys $work/nocolour.log"
wait_for "pane | grep -q 'Screen demo'"
coloured=$(pane -e)
[[ "$coloured" == *"${esc}[4"[0-7]"m"* || "$coloured" == *";4"[0-7]"m"* ]] && fail "NO_COLOR: colours used"
[[ "$(crow 2)" == *"${esc}[7mreverse bar"* ]] || fail "NO_COLOR: bar not in reverse video"
tm send-keys -t main Q
check_restored nocolour "$shell_flags"

# 6. A crash gives the terminal back as well.
run_in_pane crash "$demo crash"
wait_for "pane | grep -q 'Screen demo'"
tm send-keys -t main x
check_restored crash "$shell_flags"
[ "$(cat "$work/crash.rc")" = 139 ] || fail "crash: exit status $(cat "$work/crash.rc")"

# 7. Ctrl-Z suspends, and the screen comes back whole after fg.
run_in_pane suspend "$demo keys $work/suspend.log"
wait_for "[ -s $work/suspend.log.pid ]"
wait_for "pane | grep -q 'Screen demo'"
tm send-keys -t main C-z
wait_for "pane | grep -q 'Stopped'"
[ "$(tm display -p -t main '#{alternate_on}')" = 0 ] || fail "suspended: still on the program's screen"
tm send-keys -t main "fg" Enter
wait_for "pane | grep -q 'Screen demo'"
[ "$(pane | head -1)" = "$top" ] || fail "after resume: $(pane | head -1)"
tm send-keys -t main Q
check_restored suspend "$shell_flags"

# 7b. TERM=screen and TERM=linux do not list the Ctrl cursor keys, which tmux
# sends as xterm does (CSI 6;5~ ...): they are still those keys, never Esc,
# and a sequence that names no key of ours (F12, a bracketed paste mark) is
# dropped whole.
for term in screen linux; do
  run_in_pane "term$term" "env TERM=$term $demo keys $work/term$term.log"
  wait_for "[ -s $work/term$term.log.pid ]"
  wait_for "pane | grep -q 'Screen demo'"
  for k in C-NPage C-PPage C-Home C-End C-Left C-Right F12 PPage; do
    tm send-keys -t main "$k"
    sleep 0.05
  done
  tm send-keys -t main -l $'\e[200~'
  sleep 0.05
  tm send-keys -t main Q
  check_restored "term$term" "$shell_flags"
  got=$(paste -sd'|' "$work/term$term.log")
  [ "$got" = "30 118|31 132|29 119|23 117|26 115|2 116|18 73|81 0" ] || fail "TERM=$term keys: got $got"
done
tm kill-server

# 8. Too small: a request for 80 x 24 until the terminal grows.
socket="${socket_base}_small"
start_session 70 20
shell_flags=$(flags)
run_in_pane small "$demo keys $work/small.log"
wait_for "pane | grep -q 'at least 80 x 24'"
pane | grep -q '╔' && fail "too small: the screen was drawn anyway"
tm send-keys -t main a
sleep 0.2
tm resize-window -t main -x 80 -y 25
wait_for "pane | grep -q 'Screen demo'"
[ "$(pane | head -1)" = "$top" ] || fail "after resize: $(pane | head -1)"
tm resize-window -t main -x 100 -y 30  # larger: the screen whole, centred
margin=$(printf '%10s' '')
wait_for "[ \"\$(pane | sed -n 3p)\" = \"$margin$top\" ]"
[ "$(pane | sed -n 27p)" = "$margin$bottom" ] || fail "larger: bottom row $(pane | sed -n 27p)"
[ -z "$(pane | sed -n '1,2p;28,30p' | tr -d ' \n')" ] || fail "larger: rows around the screen are not blank"
tm send-keys -t main Q
check_restored small "$shell_flags"
[ "$(paste -sd'|' "$work/small.log")" = "81 0" ] || fail "keys typed while too small were not dropped"

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "screen terminal checks passed"
