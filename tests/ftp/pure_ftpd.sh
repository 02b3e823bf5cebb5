#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# vestrill as it exists to be run: by an FTP server, at a user's login, before the server enters
# the user's root. Real pure-ftpd and pure-authd servers (Debian's, unpacked by scripts/setup,
# never installed), whose handler is examples/pure-ftpd/auth-handler itself, and curl as the
# client, in namespaces of the test's own (tests/isolate: loopback only, a /dev of its own
# where a syslog listener takes the handler's log lines). Each row is one login and what it
# must leave behind; the handler's every safety property is a row:
# - a first login makes the root, the user's alone; a second changes nothing of it;
# - every refusal is final: a second method in the chain (puredb), which would let each of
#   them in, is never asked;
# - names outside the portable set, whatever the locale; uid or gid 0 or beyond 32 bits; hashes
#   of every accepted form; passwords past 256 bytes or with a line feed; the users file's last
#   line without a line feed;
# - a root that exists keeps owner, mode and times to the nanosecond; a new root is handed over
#   only as the directory it is, never through a link; a folder of roots that others may write
#   to is refused, also while another user races to swap a root for a link;
# - a tool that hangs, one that ignores SIGTERM, a folder of roots on a volume that no longer
#   answers, and a root that is such a volume: cut off at the deadline, the login refused;
# - the password reaches no environment or command line of anything the handler starts;
# - a line in syslog for each login, a syslog that stops reading or is missing stops none.
#
#   pure_ftpd.sh PURE_FTPD_DIR HANDLER MAKE_ROOT TOOL
#
# The servers chroot and the handler chowns, so this needs root: otherwise it is skipped, with
# exit status 77.
set -u
if [[ $(id -u) -ne 0 ]]; then
  echo "SKIP: the FTP server test needs root (the server chroots; the handler chowns)"
  exit 77
fi
here=$(dirname "$(readlink -f "$0")")
[[ ${VESTRILL_ISOLATED:-} == 1 ]] || exec "$here/../isolate" "$0" "$@"
ftpd_dir=$(readlink -f "$1") handler=$(readlink -f "$2") make_root=$(readlink -f "$3")
tool=$(readlink -f "$4")
for program in usr/sbin/pure-ftpd usr/sbin/pure-authd usr/bin/pure-pw; do
  [[ -x $ftpd_dir/$program ]] || { echo "FAIL: no $ftpd_dir/$program (scripts/setup unpacks it)"; exit 1; }
done
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"

# Everything lives on a tmpfs of this namespace's own: it goes with the namespace.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vestrill-ftp.XXXXXX")
mount -t tmpfs -o mode=0755 tmpfs "$scratch" || exit 2
# As the namespace's first process, this stops every other one in it at the end.
trap 'exec 2>/dev/null; [[ $$ -eq 1 ]] && kill -KILL -1; umount -l "$scratch"; rmdir "$scratch"' EXIT
cd "$scratch" || exit 2
mkdir results

# The log: a syslog listener on /dev/log.
"$here/syslog_listener.py" /dev/log "$scratch/syslog" &
syslog=$!
until [[ -S /dev/log ]]; do sleep 0.05; done

# The users: the handler's users file, with their uids, gids and hash formats, and passwords.
# The hashes are made as the guide makes them, by mkpasswd from the password on standard input.
# The file's last line has no line feed.
users='
# user   uid         gid    hash
alice    61001       61001  yescrypt
bob      61002       61002  sha-512
carol    61003       61003  yescrypt
eve      61004       61004  yescrypt
Eve      61005       61005  yescrypt
josé     61006       61006  yescrypt
irene    61007       61007  yescrypt
frank    61008       61008  yescrypt
stuck    61009       61009  yescrypt
plain6   61010       61010  sha-512
rounds   61011       61011  sha-512-rounds
long     61012       61012  sha-512
zero     0           61013  yescrypt
gzero    61014       0      yescrypt
wide     4294967296  61015  yescrypt
wider    4294967297  61016  yescrypt
last     61017       61017  yescrypt
'
declare -A password=(
  [alice]='first login 7Qz' [bob]='bob-password-3x' [carol]='carol keeps hers' [eve]='eve 1'
  [Eve]='capital eve' [josé]='accented 5' [irene]='dotted i 8' [frank]='after the hang 4'
  [stuck]='stuck 2' [plain6]='plain sha512 2' [rounds]='with rounds 6' [zero]='uid zero 1'
  [gzero]='gid zero 1' [wide]='uid 2^32' [wider]='uid 2^32+1' [last]='no final newline'
  [long]="long password $(printf '%0286d' 0)" [mallory]='not in the users file'
)
# Wrong passwords: bob's, and long's with its first 256 bytes right.
declare -A wrong=([bob]='not-bobs-password' [long]="${password[long]:0:256}$(printf '%044d' 1)")
declare -A uid gid
entries=()
while read -r user user_uid user_gid format; do
  [[ -z $user || $user == '#'* ]] && continue
  uid[$user]=$user_uid gid[$user]=$user_gid
  case $format in
    sha-512-rounds) hash=$(mkpasswd -m sha-512 -R 20000 --stdin <<<"${password[$user]}") ;;
    *) hash=$(mkpasswd -m "$format" --stdin <<<"${password[$user]}") ;;
  esac
  entries+=("$user:$user_uid:$user_gid:$hash")
done <<<"$users"
(IFS=$'\n' && printf '%s' "${entries[*]}") >users
chmod 0600 users
cp users users.readable
chmod 0644 users.readable

# The second method that the main server asks after the handler: it knows every name that the
# handler refuses there, with the password that its row logs in with, and would let each in.
mkdir -m 0755 puredb-home
for user in bob mallory Eve zero gzero wide wider long; do
  hash=$(mkpasswd -m sha-512 --stdin <<<"${wrong[$user]:-${password[$user]}}")
  echo "$user:$hash:61100:61100::$scratch/puredb-home/./::::::::::::"
done >puredb.passwd
"$ftpd_dir/usr/bin/pure-pw" mkdb puredb.pdb -f puredb.passwd || exit 2

# Stand-ins for vestrill where a row needs a fault: one that hangs, one that ignores SIGTERM,
# and one that puts a link to a root-owned directory where the root was to be, as a user who
# won a race would.
mkdir -m 0755 tools victim
touch victim/file
printf '#!/bin/sh\nexec sleep 600\n' >tools/hangs
printf '#!/bin/sh\ntrap "" TERM\nsleep 600\n' >tools/ignores-term
cat >tools/makes-a-link <<EOF_TOOL
#!/bin/sh
exec ln -s $scratch/victim "\$1"
EOF_TOOL
chmod 0755 tools/*

# The folders of roots, one per server. carol's root exists, someone else's. Where /dev/fuse
# exists, a FUSE volume that never answers serves as a folder of roots, and as stuck's root.
for folder in homes hang-homes term-homes link-homes utf8-homes turkish-homes readable-homes \
              fuse-homes; do
  mkdir -m 0755 "$folder"
done
mkdir -m 0777 racy-homes
mkdir -m 0755 homes/carol unanswering fuse-homes/stuck
touch homes/carol/hers
chown -R 4242:4243 homes/carol
fuse=false
if [[ -c /dev/fuse ]]; then
  for mountpoint in unanswering fuse-homes/stuck; do
    "$here/unanswering_fuse.py" "$mountpoint" >"$mountpoint.fuse" &
    until [[ -s $mountpoint.fuse ]]; do sleep 0.05; done
  done
  fuse=true
else
  echo "note: no /dev/fuse here, so no rows of a volume that stops answering"
fi
locales=$scratch/locales
mkdir "$locales"
for locale in en_US tr_TR; do
  localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" || { echo "FAIL: localedef"; exit 1; }
done

# serve NAME PORT [VARIABLE=VALUE...]: pure-authd with the handler, its settings in its
# environment (these defaults, then the arguments), and pure-ftpd on 127.0.0.1:PORT asking it.
# The main server asks puredb after it, and its pure-authd runs under strace, which records
# everything started, with its environment.
declare -A port_of authd_of
serve() {
  local name=$1 port=$2 socket=$scratch/$1.sock
  shift 2
  local methods=(-l "extauth:$socket") trace=()
  if [[ $name == main ]]; then
    methods+=(-l "puredb:$scratch/puredb.pdb")
    trace=(strace -f -qq -v -s 65536 -e trace=execve -o "$scratch/main.execs")
  fi
  env VESTRILL_FTP_USERS="$scratch/users" VESTRILL_FTP_HOMES="$scratch/homes" VESTRILL="$tool" \
    VESTRILL_MAKE_ROOT="$make_root" VESTRILL_FTP_TIMEOUT=30 "$@" \
    "${trace[@]}" "$ftpd_dir/usr/sbin/pure-authd" -s "$socket" -r "$handler" \
    </dev/null >"$name.authd.log" 2>&1 &
  authd_of[$name]=$!
  until [[ -S $socket ]]; do sleep 0.05; done
  "$ftpd_dir/usr/sbin/pure-ftpd" -S "127.0.0.1,$port" "${methods[@]}" -A -E -H -f none \
    </dev/null >"$name.ftpd.log" 2>&1 &
  until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do sleep 0.05; done
  port_of[$name]=$port
}
# The servers whose rows wait for the deadline have a short one (the FUSE one's also lets frank
# in); the others a long one, since a first login under strace on a loaded machine can take
# seconds.
serve main 2100
serve hang 2101 VESTRILL="$scratch/tools/hangs" VESTRILL_FTP_HOMES="$scratch/hang-homes" \
  VESTRILL_FTP_TIMEOUT=3
serve term 2102 VESTRILL="$scratch/tools/ignores-term" VESTRILL_FTP_HOMES="$scratch/term-homes" \
  VESTRILL_FTP_TIMEOUT=3
serve link 2103 VESTRILL="$scratch/tools/makes-a-link" VESTRILL_FTP_HOMES="$scratch/link-homes"
serve missing 2104 VESTRILL_FTP_HOMES="$scratch/no-such-folder"
serve racy 2105 VESTRILL_FTP_HOMES="$scratch/racy-homes"
serve readable 2106 VESTRILL_FTP_USERS="$scratch/users.readable" \
  VESTRILL_FTP_HOMES="$scratch/readable-homes"
serve utf8 2107 VESTRILL_FTP_HOMES="$scratch/utf8-homes" LOCPATH="$locales" LC_ALL=en_US.UTF-8
serve turkish 2108 VESTRILL_FTP_HOMES="$scratch/turkish-homes" LOCPATH="$locales" \
  LC_ALL=tr_TR.UTF-8
if $fuse; then
  serve unanswering 2109 VESTRILL_FTP_HOMES="$scratch/unanswering" VESTRILL_FTP_TIMEOUT=3
  serve fuse 2110 VESTRILL_FTP_HOMES="$scratch/fuse-homes" VESTRILL_FTP_TIMEOUT=5
fi

# A local user (nobody) races for every root in the folder that others may write to: whenever
# one appears, it moves it aside and puts a link to a root-owned file in its place.
read -r -d '' race <<'PERL'
my ($folder, $target) = @ARGV;
while (1) {
  opendir(my $entries, $folder) or die;
  for my $name (grep { !/^\.|\.taken$/ } readdir $entries) {
    my $path = "$folder/$name";
    next if -l $path;
    rename($path, "$path.taken") and symlink($target, $path);
  }
}
PERL
setpriv --reuid=65534 --regid=65534 --clear-groups perl -e "$race" "$scratch/racy-homes" \
  "$scratch/victim/file" &
racer=$!

# login ROW SERVER USER PASSWORD ACTION: one login (tests/ftp/login), which lists the root
# (list) or uploads a file into it (upload); the server's reply to the password goes to
# results/ROW.reply, the session to results/ROW.log.
login() {
  local row=$1 server=$2 user=$3 secret=$4 action=$5 url=ftp://127.0.0.1:${port_of[$2]}/
  local arguments=(--list-only)
  if [[ $action == upload ]]; then
    echo "uploaded by $user" >"results/$row.upload"
    arguments=(-T "results/$row.upload") url+=upload
  fi
  "$here/login" "$url" "$user" "$secret" "results/$row.log" "${arguments[@]}" >"results/$row.reply"
}

# The checks after a row, given the user and the folder of roots.
state() { stat -c '%i %F %a %u:%g %y %z' "$1"; }  # times to the nanosecond; not atime, which a listing changes
made_for() {  # the new root is the user's alone, mode 0700
  [[ $(stat -c '%F %a %u:%g' "$2/$1") == "directory 700 ${uid[$1]}:${gid[$1]}" ]] &&
    state "$2/$1" >"results/$1.state"
}
unchanged() { [[ -f results/$1.state && $(state "$2/$1") == "$(cat "results/$1.state")" ]]; }
uploaded() { [[ $(cat "$2/$1/upload" 2>&1) == "uploaded by $1" && $(stat -c %u "$2/$1/upload") == "${uid[$1]}" ]]; }
nothing_for() { [[ ! -e $2/$1 && ! -L $2/$1 ]]; }
kept() { [[ $(state "$2/$1") == "$(cat carol.state)" ]]; }  # as it was before any login
raced() { [[ -z $(ls -A "$2") && $(stat -c %u:%g victim victim/file) == $'0:0\n0:0' ]]; }
linked() { [[ -L $2/$1 && $(stat -c %u:%g victim victim/file) == $'0:0\n0:0' ]]; }
# No handler runs on, nor any stand-in for vestrill, nor anything stuck on a volume.
nothing_left() { ! pgrep -P "${authd_of[$2]}" >/dev/null && ! pgrep -f "$scratch/tools/" >/dev/null; }
state homes/carol >carol.state

# The rows, one login each. The rows of a phase run side by side (pure-ftpd delays each
# refusal by seconds), the phases one after another; a row's check runs when its phase is over.
# PASSWORD names the user's password, or "wrong" one; ACTION lists the root or uploads into it.
rows='
# phase server      user    password action reply check         folder of roots, or server
1       main        alice   right    upload 230   made_for      homes
1       main        bob     wrong    list   530   nothing_for   homes
1       main        mallory right    list   530   nothing_for   homes
1       main        Eve     right    list   530   nothing_for   homes
1       main        zero    right    list   530   nothing_for   homes
1       main        gzero   right    list   530   nothing_for   homes
1       main        wide    right    list   530   nothing_for   homes
1       main        wider   right    list   530   nothing_for   homes
1       main        long    wrong    list   530   nothing_for   homes
1       main        carol   right    list   230   kept          homes
1       main        rounds  right    list   230   made_for      homes
1       main        plain6  right    list   230   made_for      homes
1       main        last    right    list   230   made_for      homes
1       hang        alice   right    list   530   nothing_left  hang
1       term        alice   right    list   530   nothing_left  term
1       link        alice   right    list   530   linked        link-homes
1       missing     alice   right    list   421   nothing_for   no-such-folder
1       racy        eve     right    list   530   raced         racy-homes
1       racy        eve     right    list   530   raced         racy-homes
1       racy        eve     right    list   530   raced         racy-homes
1       racy        eve     right    list   530   raced         racy-homes
1       readable    alice   right    list   530   nothing_for   readable-homes
1       utf8        josé    right    list   530   nothing_for   utf8-homes
1       turkish     irene   right    list   230   made_for      turkish-homes
1       unanswering alice   right    list   530   nothing_left  unanswering
1       fuse        stuck   right    list   530   nothing_left  fuse
2       main        alice   right    list   230   unchanged     homes
2       main        alice   right    upload 230   uploaded      homes
2       main        long    right    list   230   made_for      homes
2       fuse        frank   right    list   230   made_for      fuse-homes
3       main        alice   right    list   230   unchanged     homes
4       main        alice   right    list   230   unchanged     homes
'
# After phase 1 nobody races any more; before phase 3 the syslog stops reading, its queue
# full; before phase 4 it is gone.
before_phase_2() { kill "$racer"; }
before_phase_3() {
  kill -USR1 "$syslog"
  until [[ -f syslog.stuck ]]; do sleep 0.05; done
}
before_phase_4() { kill "$syslog"; rm -f /dev/log; }

# rows_of PHASE: the phase's rows whose server runs here, each after its number in the table.
rows_of() {
  local row=0 line row_phase server
  while read -r line; do
    [[ -z $line || $line == '#'* ]] && continue
    row=$((row + 1))
    read -r row_phase server _ <<<"$line"
    [[ $row_phase == "$1" && -n ${port_of[$server]:-} ]] && echo "$row $line"
  done <<<"$rows"
}

for phase in 1 2 3 4; do
  declare -F "before_phase_$phase" >/dev/null && "before_phase_$phase"
  logins=()
  while read -r row _ server user secret action _; do
    [[ $secret == wrong ]] && secret=${wrong[$user]} || secret=${password[$user]}
    login "$row" "$server" "$user" "$secret" "$action" &
    logins+=($!)
  done < <(rows_of "$phase")
  wait "${logins[@]}"
  while read -r row _ server user secret action reply check folder; do
    got=$(cat "results/$row.reply")
    what="phase $phase, $user on $server ($secret password, $action): reply ${got:-none}, $check"
    if [[ $got == "$reply" ]] && "$check" "$user" "$folder"; then
      echo "ok: $what"
    else
      fail "$what; expected reply $reply"
      sed 's/^/    /' "results/$row.log"
    fi
  done < <(rows_of "$phase")
done

# The password reaches the handler alone: strace saw it in the handler's environment (which
# shows that it would see it elsewhere), and in no other program's environment or command line.
handler_execs() { grep -F "execve(\"$handler\"" main.execs; }
others_execs() { grep -F 'execve(' main.execs | grep -vF "execve(\"$handler\""; }
expect "strace saw alice's password reach the handler" \
  grep -qF "\"AUTHD_PASSWORD=${password[alice]}\"" <(handler_execs)
for user in alice bob long mallory zero; do
  for secret in "${password[$user]}" "${wrong[$user]:-}"; do
    [[ -n $secret ]] || continue
    expect "no program the handler started saw $user's ${secret:0:20}... password" \
      test -z "$(others_execs | grep -F -- "$secret")"
  done
done

# A password with a line feed never comes through pure-ftpd or pure-authd (each ends it
# there), so the handler is run here as pure-authd runs it: the first line alone is alice's.
handler_answers() {  # handler_answers PASSWORD: what the handler answers alice with it
  (umask 077 && env -i VESTRILL_FTP_USERS="$scratch/users" VESTRILL_FTP_HOMES="$scratch/homes" \
     VESTRILL="$tool" VESTRILL_MAKE_ROOT="$make_root" AUTHD_ACCOUNT=alice AUTHD_PASSWORD="$1" \
     "$handler" | head -n 1)
}
expect "alice's password with a line feed and more after it: refused" \
  test "$(handler_answers "${password[alice]}"$'\nanything')" = auth_ok:-1
expect "the same without the line feed and what follows: accepted" \
  test "$(handler_answers "${password[alice]}")" = auth_ok:1

# make-root checks a name itself, whatever locale it is given, when it is run as ProFTPD runs it,
# with a passwd-format file and no handler before it: it refuses (status 2) and makes nothing,
# as it does for a name that the file does not hold (zed).
mkdir -m 0755 passwd-homes
for name in Eve josé .. a/b irene; do
  echo "$name:x:61020:61020::/nowhere:/bin/false"
done >passwd
while read -r name locale status; do
  [[ -z $name || $name == '#'* ]] && continue
  LOCPATH=$locales LC_ALL=$locale "$make_root" --homes "$scratch/passwd-homes" \
    --vestrill "$tool" --passwd passwd "$name" >/dev/null
  got=$?
  expect "make-root alone, $name under $locale: status $got" test "$got" = "$status"
done <<'EOF_ROWS'
# name  locale       status
Eve     C.UTF-8      2
josé    en_US.UTF-8  2
..      C.UTF-8      2
a/b     C.UTF-8      2
zed     C.UTF-8      2
irene   tr_TR.UTF-8  0
EOF_ROWS
expect "make-root alone: only irene's root made" test "$(ls -A passwd-homes)" = irene

# A line in syslog (authpriv, info: 86) for each login, with its outcome and reason; none with a
# password.
logged() { "$here/syslog_listener.py" --wait-for syslog 86 vestrill-ftp "$1"; }
while IFS= read -r line; do
  [[ -n $line ]] && expect "logged: $line" logged "$line"
done <<EOF_LOG
login alice: accepted, root $scratch/homes/alice made for uid 61001, gid 61001
login alice: accepted, root $scratch/homes/alice
login bob: refused, wrong password
login mallory: refused, unknown user
login Eve: refused, invalid name
login \$'jos\\303\\251': refused, invalid name
login zero: refused, uid 0, gid 61013: each must be 1 to 4294967294 (not root's)
login gzero: refused, uid 61014, gid 0: each must be 1 to 4294967294 (not root's)
login alice: refused, $scratch/hang-homes/alice took longer than 3 s to check or make
login alice: refused, $scratch/term-homes/alice took longer than 3 s to check or make
login alice: refused, unsafe: $scratch/link-homes/alice is not a directory
login alice: accepted, but root $scratch/no-such-folder/alice is missing after vestrill ran
login eve: refused, unsafe: the folder of roots $scratch/racy-homes must be a directory that only root may write to
login alice: refused, the users file $scratch/users.readable must be root's alone (mode 0600), not 0's, mode 644
EOF_LOG
if $fuse; then
  expect "logged: the unanswering folder of roots" \
    logged "login alice: refused, $scratch/unanswering/alice took longer than 3 s to check or make"
fi
expect "no log line holds a password" \
  test -z "$(for secret in "${password[@]}" "${wrong[@]}"; do grep -aF -- "$secret" syslog; done)"
# Without a syslog the handler says nothing: pure-authd passes on whatever it writes to stderr.
expect "the main pure-authd's standard error is empty" test ! -s main.authd.log

if [[ $failed -eq 0 ]]; then
  echo "pure-ftpd: every row as expected"
else
  echo "--- what the handlers logged:"
  grep -a vestrill-ftp syslog
fi
[[ $failed -eq 0 ]]
