#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The vestrill authors
# SPDX-License-Identifier: MIT

# vestrill as it exists to be run: by an FTP server, at a user's login, before the server enters
# the user's root. Real pure-ftpd servers (Debian's, unpacked by scripts/setup, never installed)
# ask vestrill-login, as their external authentication server, about every login, and curl is
# the client, in namespaces of the test's own (tests/isolate: loopback only, a /dev of its own
# where a syslog listener takes the log lines). Each row is one login and what it must leave
# behind; every rule of the login program is a row on each side of its boundary:
# - a first login makes the root, the user's alone; a second changes nothing of it;
# - every refusal is final: a second method in the chain (puredb), which would let each of
#   them in, is never asked;
# - names outside the portable set, whatever the locale; uids and gids below the minimum, 0,
#   or beyond 32 bits; the hash forms and costs taken and refused; passwords past 256 bytes; a
#   name on two lines, a line with a Windows line end, the users file's last line without a line
#   feed, and a users file that others may read or that is not root's;
# - a root that exists is taken only as a directory of its user's, and keeps owner, mode and
#   times to the nanosecond; a link, a dangling link or a file where it should be is refused;
#   what a cut-off attempt left is cleared;
# - a folder of roots that others may change, or under a directory that others may change, is
#   refused, also while another user races to swap roots for links;
# - a folder of roots on a volume that no longer answers, and a root that is such a volume:
#   cut off at the deadline, the login refused, while the server's other logins go on;
# - requests that are malformed, oversized or never finished: refused, and the server serves on;
# - the server starts no program at a login, so the password is on no command line and in no
#   environment;
# - a whole line in syslog for each login; a syslog that stops reading, or is gone, stops none.
#
#   pure_ftpd.sh PURE_FTPD_DIR LOGIN_PROGRAM
#
# The servers chroot and the login program chowns, so this needs root: otherwise tests/isolate
# skips it, with exit status 77.
set -u
here=$(dirname "$(readlink -f "$0")")
[[ ${VESTRILL_ISOLATED:-} == 1 ]] || exec "$here/../isolate" "$0" "$@"
ftpd_dir=$(readlink -f "$1") program=$(readlink -f "$2")
for tool in usr/sbin/pure-ftpd usr/bin/pure-pw; do
  [[ -x $ftpd_dir/$tool ]] || { echo "FAIL: no $ftpd_dir/$tool (scripts/setup unpacks it)"; exit 1; }
done
# shellcheck source=tests/expect.sh
source "$here/../expect.sh"

# Everything lives on a tmpfs of this namespace's own, on /mnt: every directory from / to the
# folders of roots must be root's and not writable by others, which /tmp is not.
scratch=/mnt/vestrill-ftp
mount -t tmpfs -o mode=0755 tmpfs /mnt || exit 2
mkdir -m 0755 "$scratch"
# As the namespace's first process, this stops every other one in it at the end.
trap 'exec 2>/dev/null; [[ $$ -eq 1 ]] && kill -KILL -1; umount -l /mnt' EXIT
cd "$scratch" || exit 2
mkdir results

# The log: a syslog listener on /dev/log.
"$here/syslog_listener.py" /dev/log "$scratch/syslog" &
syslog=$!
until [[ -S /dev/log ]]; do sleep 0.05; done

# The users: their uids, gids and hash forms, and passwords. The hashes are made as the guide
# makes them, by mkpasswd from the password on standard input; "des", "md5" and "costly" are
# forms that must be refused, "twice" is on two lines. The file's last line has no line feed.
users='
# user   uid         gid         hash
alice    61001       61001       yescrypt
bob      61002       61002       sha-512
carol    61003       61003       yescrypt
dora     61004       61004       yescrypt
eve      61005       61005       yescrypt
Eve      61006       61006       yescrypt
josé     61007       61007       yescrypt
irene    61008       61008       yescrypt
frank    61009       61009       yescrypt
stuck    61010       61010       yescrypt
plain6   61011       61011       sha-512
rounds   61012       61012       sha-512-rounds
long     61013       61013       sha-512
erin     61014       61014       yescrypt
reused   61015       61015       yescrypt
linked   61016       61016       yescrypt
dangling 61017       61017       yescrypt
filed    61018       61018       yescrypt
des      61019       61019       des
md5      61020       61020       md5
costly   61021       61021       sha-512-costly
twice    61022       61022       yescrypt
twice    61022       61022       sha-512
minuid   1000        1000        yescrypt
lowuid   999         1000        yescrypt
lowgid   1000        999         yescrypt
top      4294967294  4294967294  yescrypt
zero     0           61030       yescrypt
gzero    61031       0           yescrypt
wide     4294967295  61032       yescrypt
wider    4294967296  61033       yescrypt
last     61034       61034       yescrypt
'
declare -A password=(
  [alice]='first login 7Qz' [bob]='bob-password-3x' [carol]='carol keeps hers' [dora]='dora 4'
  [eve]='eve 1' [Eve]='capital eve' [josé]='accented 5' [irene]='dotted i 8'
  [frank]='after the hang 4' [stuck]='stuck 2' [plain6]='plain sha512 2' [rounds]='with rounds 6'
  [long]="long password $(printf '%0286d' 0)" [erin]='erin after a cut' [reused]='name again 3'
  [linked]='a link 1' [dangling]='dangling 2' [filed]='a file 3' [des]='eight123 and more'
  [md5]='md5 hashed 9' [costly]='costly 6' [twice]='the second one' [minuid]='at the minimum 1'
  [lowuid]='below the minimum 2' [lowgid]='gid below 3' [top]='the top uid 4' [zero]='uid zero 1'
  [gzero]='gid zero 1' [wide]='uid 2^32-1' [wider]='uid 2^32' [last]='no final newline'
  [mallory]='not in the users file'
)
# Wrong passwords: bob's; long's with its first 256 bytes right; des's first 8 bytes, which are
# all a DES hash checks; and twice's first line's.
declare -A wrong=([bob]='not-bobs-password' [long]="${password[long]:0:256}$(printf '%044d' 1)"
                  [des]='eight123' [twice]='the first one')
declare -A uid gid
entries=()
seen_twice=false
while read -r user user_uid user_gid format; do
  [[ -z $user || $user == '#'* ]] && continue
  uid[$user]=$user_uid gid[$user]=$user_gid
  secret=${password[$user]}
  if [[ $user == twice ]] && ! $seen_twice; then secret=${wrong[twice]} seen_twice=true; fi
  case $format in
    sha-512-rounds) hash=$(mkpasswd -m sha-512 -R 20000 --stdin <<<"$secret") ;;
    sha-512-costly) hash=$(mkpasswd -m sha-512 -R 600000 --stdin <<<"$secret") ;;
    des) hash=$(mkpasswd -m des --stdin <<<"$secret" 2>/dev/null ||
                  perl -e 'print crypt($ARGV[0], "ab")' "$secret") ;;
    *) hash=$(mkpasswd -m "$format" --stdin <<<"$secret") ;;
  esac
  entries+=("$user:$user_uid:$user_gid:$hash")
done <<<"$users"
(IFS=$'\n' && printf '%s' "${entries[*]}") >users
chmod 0600 users
# The same users file, readable by others, by its group, not root's, and with Windows line ends.
for copy in others group nobodys crlf; do cp users "users.$copy"; done
chmod 0644 users.others
chmod 0640 users.group
chown 65534 users.nobodys
sed -i 's/$/\r/' users.crlf

# The second method that the main server asks after vestrill-login: it knows every name that
# the main server refuses, with the password that its row logs in with, and would let each in.
mkdir -m 0755 puredb-home
for user in bob mallory Eve zero gzero wide wider long carol reused linked dangling filed des \
            md5 costly twice lowuid lowgid; do
  hash=$(mkpasswd -m sha-512 --stdin <<<"${wrong[$user]:-${password[$user]}}")
  echo "$user:$hash:61100:61100::$scratch/puredb-home/./::::::::::::"
done >puredb.passwd
"$ftpd_dir/usr/bin/pure-pw" mkdb puredb.pdb -f puredb.passwd || exit 2

# The folders of roots, one or more per server. In homes: carol's root exists, someone else's;
# dora's, hers; reused's, left by a former user of that name with another uid; where linked's,
# dangling's and filed's roots should be, a link to a root-owned directory, a link to nothing
# and a file; and what a first login of erin's that was cut off left. Where /dev/fuse exists, a
# FUSE volume that never answers serves as a folder of roots, and as stuck's root.
mkdir -m 0755 homes victim lowmin-homes missing-parent utf8-homes turkish-homes readable-homes \
  group-homes nobodys-homes crlf-homes fuse-homes unanswering
touch victim/file
mkdir -m 0777 racy-homes unsafe-parent
mkdir -m 0775 groupw-homes
mkdir -m 0755 others-homes unsafe-parent/homes
chown 65534 others-homes
mkdir -m 0700 homes/carol homes/dora homes/reused homes/.vestrill-new.erin fuse-homes/stuck
touch homes/carol/hers homes/dora/hers
chown -R 4242:4243 homes/carol
chown -R "${uid[dora]}:${gid[dora]}" homes/dora
chown 61090:61090 homes/reused
ln -s "$scratch/victim" homes/linked
ln -s "$scratch/nothing" homes/dangling
touch homes/filed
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

# serve NAME PORT [SETTING...] [-- VARIABLE=VALUE...]: vestrill-login on a socket of its own,
# with the main settings (then these), its environment (then those), and pure-ftpd on
# 127.0.0.1:PORT asking it. The main server asks puredb after it, and runs under strace, which
# records every program started.
declare -A port_of server_of
serve() {
  local name=$1 port=$2 socket=$scratch/$1.sock
  shift 2
  local settings=() environment=()
  while [[ $# -gt 0 && $1 != -- ]]; do settings+=("$1"); shift; done
  [[ ${1:-} == -- ]] && { shift; environment=("$@"); }
  local methods=(-l "extauth:$socket") trace=()
  if [[ $name == main ]]; then
    methods+=(-l "puredb:$scratch/puredb.pdb")
    trace=(strace -f -qq -v -s 65536 -e trace=execve -o "$scratch/main.execs")
  fi
  env "${environment[@]}" "${trace[@]}" "$program" pure-ftpd --listen "$socket" \
    --users "$scratch/users" --roots "$scratch/homes" --timeout 30 "${settings[@]}" \
    </dev/null >"$name.login.log" 2>&1 &
  server_of[$name]=$!
  until [[ -S $socket ]]; do sleep 0.05; done
  "$ftpd_dir/usr/sbin/pure-ftpd" -S "127.0.0.1,$port" "${methods[@]}" -A -E -H -f none \
    </dev/null >"$name.ftpd.log" 2>&1 &
  until (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do sleep 0.05; done
  port_of[$name]=$port
}
serve main 2100
serve lowmin 2101 --roots "$scratch/lowmin-homes" --min-uid 999 --min-gid 999
serve missing 2102 --roots "$scratch/missing-parent/homes"
serve racy 2103 --roots "$scratch/racy-homes"
serve groupw 2104 --roots "$scratch/groupw-homes"
serve others 2105 --roots "$scratch/others-homes"
serve ancestor 2106 --roots "$scratch/unsafe-parent/homes"
serve readable 2107 --users "$scratch/users.others" --roots "$scratch/readable-homes"
serve group 2108 --users "$scratch/users.group" --roots "$scratch/group-homes"
serve nobodys 2109 --users "$scratch/users.nobodys" --roots "$scratch/nobodys-homes"
serve crlf 2110 --users "$scratch/users.crlf" --roots "$scratch/crlf-homes"
serve utf8 2111 --roots "$scratch/utf8-homes" -- LOCPATH="$locales" LC_ALL=en_US.UTF-8
serve turkish 2112 --roots "$scratch/turkish-homes" -- LOCPATH="$locales" LC_ALL=tr_TR.UTF-8
if $fuse; then
  serve unanswering 2113 --roots "$scratch/unanswering" --timeout 3
  serve fuse 2114 --roots "$scratch/fuse-homes" --timeout 20
fi

# A local user (nobody) races for every root in the folder that others may write to: whenever
# one appears, it moves it aside and puts a link to a root-owned file in its place.
read -r -d '' race <<'PERL'
my ($folder, $target) = @ARGV;
while (1) {
  opendir(my $entries, $folder) or die;
  for my $name (grep { !/^\.\.?$|\.taken$/ } readdir $entries) {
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
made_for() {  # the new root is the user's alone, mode 0700, and nothing else was left
  [[ $(stat -c '%F %a %u:%g' "$2/$1") == "directory 700 ${uid[$1]}:${gid[$1]}" ]] &&
    [[ ! -e $2/.vestrill-new.$1 ]] && state "$2/$1" >"results/$1.state"
}
unchanged() { [[ -f results/$1.state && $(state "$2/$1") == "$(cat "results/$1.state")" ]]; }
uploaded() { [[ $(cat "$2/$1/upload" 2>&1) == "uploaded by $1" && $(stat -c %u "$2/$1/upload") == "${uid[$1]}" ]]; }
nothing_for() { [[ ! -e $2/$1 && ! -L $2/$1 && ! -e $2/.vestrill-new.$1 ]]; }
empty() { [[ -z $(ls -A "$2") ]]; }
kept() { [[ $(state "$2/$1") == "$(cat "$1.before")" ]]; }  # as it was before any login
raced() { [[ -z $(ls -A "$2") && $(stat -c %u:%g victim victim/file) == $'0:0\n0:0' ]]; }
# Nothing of the check is left running: the child that the deadline cut off is gone, once the
# kill has reached it.
nothing_left() {
  for _ in {1..50}; do
    [[ -z $(ps -o pid= --ppid "${server_of[$2]}") ]] && return 0
    sleep 0.1
  done
  return 1
}
for before in carol dora reused linked dangling filed; do state "homes/$before" >"$before.before"; done

# The rows, one login each. The rows of a phase run side by side (pure-ftpd delays each
# refusal by seconds), the phases one after another; a row's check runs when its phase is over.
# PASSWORD names the user's password, or "wrong" one; ACTION lists the root or uploads into it.
rows='
# phase server      user     password action reply check        folder of roots, or server
1       main        alice    right    upload 230   made_for     homes
1       main        bob      wrong    list   530   nothing_for  homes
1       main        mallory  right    list   530   nothing_for  homes
1       main        Eve      right    list   530   nothing_for  homes
1       main        zero     right    list   530   nothing_for  homes
1       main        gzero    right    list   530   nothing_for  homes
1       main        wide     right    list   530   nothing_for  homes
1       main        wider    right    list   530   nothing_for  homes
1       main        top      right    list   230   made_for     homes
1       main        minuid   right    list   230   made_for     homes
1       main        lowuid   right    list   530   nothing_for  homes
1       main        lowgid   right    list   530   nothing_for  homes
1       main        long     wrong    list   530   nothing_for  homes
1       main        des      wrong    list   530   nothing_for  homes
1       main        des      right    list   530   nothing_for  homes
1       main        md5      right    list   530   nothing_for  homes
1       main        costly   right    list   530   nothing_for  homes
1       main        twice    right    list   530   nothing_for  homes
1       main        twice    wrong    list   530   nothing_for  homes
1       main        carol    right    list   530   kept         homes
1       main        dora     right    list   230   kept         homes
1       main        reused   right    list   530   kept         homes
1       main        linked   right    list   530   kept         homes
1       main        dangling right    list   530   kept         homes
1       main        filed    right    list   530   kept         homes
1       main        erin     right    list   230   made_for     homes
1       main        rounds   right    list   230   made_for     homes
1       main        plain6   right    list   230   made_for     homes
1       main        last     right    list   230   made_for     homes
1       lowmin      lowuid   right    list   230   made_for     lowmin-homes
1       lowmin      lowgid   right    list   230   made_for     lowmin-homes
1       missing     alice    right    list   421   nothing_for  missing-parent
1       racy        eve      right    list   530   raced        racy-homes
1       racy        eve      right    list   530   raced        racy-homes
1       racy        eve      right    list   530   raced        racy-homes
1       groupw      alice    right    list   530   empty        groupw-homes
1       others      alice    right    list   530   empty        others-homes
1       ancestor    alice    right    list   530   empty        unsafe-parent/homes
1       readable    alice    right    list   530   empty        readable-homes
1       group       alice    right    list   530   empty        group-homes
1       nobodys     alice    right    list   530   empty        nobodys-homes
1       crlf        alice    right    list   530   empty        crlf-homes
1       utf8        josé     right    list   530   nothing_for  utf8-homes
1       turkish     irene    right    list   230   made_for     turkish-homes
1       unanswering alice    right    list   530   nothing_left unanswering
2       main        alice    right    list   230   unchanged    homes
2       main        alice    right    upload 230   uploaded     homes
2       main        long     right    list   230   made_for     homes
3       main        alice    right    list   230   unchanged    homes
4       main        alice    right    list   230   unchanged    homes
'
# Before phase 1, logins that wait: one whose root is a volume that never answers, and a client
# that says nothing; neither holds another login of the same server. Before phase 2 nobody
# races any more. Before phase 3, what waited is done, and requests that pure-ftpd would never
# send go straight to the main server's socket; then the syslog stops reading, its queue full.
# Before phase 4 it is gone.
request() { "$here/raw_request.py" "$scratch/main.sock" "$@"; }
logged() { "$here/syslog_listener.py" --wait-for syslog 86 vestrill-ftp "$1"; }
before_phase_1() {
  request silent >results/silent.reply &
  silent=$!
  login silent-dora main dora "${password[dora]}" list
  expect "while a client says nothing, dora is let in" \
    test "$(cat results/silent-dora.reply):$(kill -0 "$silent" 2>&1 && echo waiting)" = 230:waiting
  $fuse || return 0
  login stuck fuse stuck "${password[stuck]}" list &
  stuck_login=$!
  until grep -q "PASS" results/stuck.log 2>/dev/null; do sleep 0.05; done
  login frank fuse frank "${password[frank]}" list
  expect "while stuck's root, a volume that never answers, keeps its check waiting, frank is let in" \
    test "$(cat results/frank.reply):$(kill -0 "$stuck_login" 2>&1 && echo waiting)" = 230:waiting
  expect "frank's root is made" made_for frank fuse-homes
}
before_phase_2() { kill "$racer"; }
before_phase_3() {
  wait "$silent"
  expect "a client that says nothing: refused after the request's deadline" \
    test "$(cat results/silent.reply)" = $'auth_ok:-1\nend'
  if $fuse; then
    wait "$stuck_login"
    expect "stuck's root, a volume that never answers: refused" test "$(cat results/stuck.reply)" = 530
    expect "nothing of stuck's check is left running" nothing_left stuck fuse
  fi
  expect "a malformed request: refused" test "$(request text $'hello\n')" = $'auth_ok:-1\nend'
  expect "an oversized request: refused" \
    test "$(request text "account:alice"$'\n'"password:$(printf '%0100000d' 0)"$'\n')" = $'auth_ok:-1\nend'
  expect "a request with a NUL byte: refused" \
    test "$(request text $'account:al\x01ice\npassword:p\nend\n' nul)" = $'auth_ok:-1\nend'
  expect "a request line without a key: refused" \
    test "$(request text $'account:alice\npassword:p\nno key\nend\n')" = $'auth_ok:-1\nend'
  expect "the main server still runs" kill -0 "${server_of[main]}"
  # Their lines are taken before syslog stops reading.
  for reason in "a request without its end" "a request of more than 8192 bytes" \
                "a request with a NUL byte" "a request line without a key"; do
    expect "logged: login ?: refused, $reason" logged "login ?: refused, $reason"
  done
  if $fuse; then
    expect "logged: the unanswering root" \
      logged "login stuck: refused, $scratch/fuse-homes/stuck took longer than 20 s to check or make"
  fi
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

# make-root, as ProFTPD's mod_exec and provisioning scripts run it: the same rules, whatever
# locale it is given; ids from its command line or from a passwd-format file that only root may
# change; the name from its command line or its environment. Each row: its status and line.
mkdir -m 0755 make-homes
for name in Eve josé .. a/b irene alicia gina; do
  echo "$name:x:61020:61020::/nowhere:/bin/false"
done >passwd
echo "gina:x:61021:61021::/nowhere:/bin/false" >>passwd
chmod 0600 passwd
cp passwd passwd.writable
chmod 0620 passwd.writable
make_root() {  # make_root LOCALE [VARIABLE=VALUE...] -- ARGUMENT...: status and line
  local locale=$1 environment=()
  shift
  while [[ $1 != -- ]]; do environment+=("$1"); shift; done
  shift
  said=$(env LOCPATH="$locales" LC_ALL="$locale" "${environment[@]}" "$program" make-root \
           --roots "$scratch/make-homes" "$@")
  echo "$? $said"
}
while IFS='|' read -r what locale environment arguments expected; do
  [[ -z $what || $what == '#'* ]] && continue
  what=${what%"${what##*[! ]}"}
  read -ra environment <<<"$environment"
  read -ra arguments <<<"${arguments//@/$scratch}"
  got=$(make_root "$locale" "${environment[@]}" -- "${arguments[@]}")
  expect "make-root, $what: $got" test "$got" = "${expected//@/$scratch}"
done <<'EOF_ROWS'
# what                    |locale      |environment       |arguments                              |status and line
Eve from the file         |C.UTF-8     |                  |--passwd @/passwd Eve                  |2 refused: invalid name Eve
josé under en_US          |en_US.UTF-8 |                  |--passwd @/passwd josé                 |2 refused: invalid name $'jos\303\251'
..                        |C.UTF-8     |                  |--passwd @/passwd ..                   |2 refused: invalid name ..
a/b                       |C.UTF-8     |                  |--passwd @/passwd a/b                  |2 refused: invalid name a/b
alice, not in the file    |C.UTF-8     |                  |--passwd @/passwd alice                |2 refused: alice is not in @/passwd
gina, on two lines        |C.UTF-8     |                  |--passwd @/passwd gina                 |2 refused: @/passwd: gina is on line 7 and again on line 8
a file others may change  |C.UTF-8     |                  |--passwd @/passwd.writable irene       |2 refused: @/passwd.writable must be a file of root's that others cannot write to, not uid 0's, mode 0620
irene under tr_TR         |tr_TR.UTF-8 |                  |--passwd @/passwd irene                |0 root @/make-homes/irene made for uid 61020, gid 61020
irene again               |C.UTF-8     |                  |--passwd @/passwd irene                |0 root @/make-homes/irene
alicia from the environment |C.UTF-8   |VESTRILL_USER=alicia |--passwd @/passwd --name-from VESTRILL_USER |0 root @/make-homes/alicia made for uid 61020, gid 61020
no name in the environment |C.UTF-8    |                  |--passwd @/passwd --name-from VESTRILL_USER |2 refused: invalid name ''
ids on its command line   |C.UTF-8     |                  |hank 61030 61031                       |0 root @/make-homes/hank made for uid 61030, gid 61031
uid 4294967295            |C.UTF-8     |                  |ivan 4294967295 61031                  |2 refused: uid 4294967295 is outside 1000 to 4294967294
uid 999                   |C.UTF-8     |                  |ivan 999 61031                         |2 refused: uid 999 is outside 1000 to 4294967294
uid 999 at a minimum of 999 |C.UTF-8    |                  |--min-uid 999 ivan 999 61031           |0 root @/make-homes/ivan made for uid 999, gid 61031
EOF_ROWS
expect "make-root made only what its rows say" \
  test "$(find make-homes -mindepth 1 -printf '%f ' | tr ' ' '\n' | sort | xargs)" = "alicia hank irene ivan"
if $fuse; then
  said=$("$program" make-root --roots "$scratch/unanswering" --timeout 1 alice 61001 61001)
  status=$?
  expect "make-root on a volume that never answers: refused at its deadline" \
    test "$status:$said" = "2:refused: $scratch/unanswering/alice took longer than 1 s to check or make"
fi

# The server starts no program at a login: strace saw only its own start. So no password is on
# any command line or in any environment.
expect "the main server started no program: $(grep -c 'execve(' main.execs) execve" \
  test "$(grep -c 'execve(' main.execs)" = 1

# A whole line in syslog (authpriv, info: 86) for each login, with its outcome and reason; none
# with a password.
users_error() { echo "the users file $scratch/$1 must be root's alone (mode 0600), not uid $2's, mode $3"; }
unsafe() { echo "unsafe: $1 must be root's and not writable by others, but is uid $2's, mode $3"; }
while IFS= read -r line; do
  [[ -n $line ]] && expect "logged: $line" logged "$line"
done <<EOF_LOG
login alice: accepted, root $scratch/homes/alice made for uid 61001, gid 61001
login alice: accepted, root $scratch/homes/alice
login bob: refused, wrong password
login mallory: refused, unknown user
login Eve: refused, invalid name
login \$'jos\\303\\251': refused, invalid name
login zero: refused, uid 0 is outside 1000 to 4294967294
login gzero: refused, gid 0 is outside 1000 to 4294967294
login wide: refused, uid 4294967295 is outside 1000 to 4294967294
login lowuid: refused, uid 999 is outside 1000 to 4294967294
login lowgid: refused, gid 999 is outside 1000 to 4294967294
login lowuid: accepted, root $scratch/lowmin-homes/lowuid made for uid 999, gid 1000
login des: refused, the users file has a hash that is neither yescrypt (\$y\$) nor SHA-512-crypt (\$6\$) for des
login costly: refused, the users file has a SHA-512-crypt hash of more than 500000 rounds for costly
login twice: refused, $scratch/users: twice is on line 22 and again on line 23
login carol: refused, unsafe: $scratch/homes/carol is uid 4242's, not uid 61003's
login dora: accepted, root $scratch/homes/dora
login reused: refused, unsafe: $scratch/homes/reused is uid 61090's, not uid 61015's
login linked: refused, unsafe: $scratch/homes/linked is not a directory
login dangling: refused, unsafe: $scratch/homes/dangling is not a directory
login filed: refused, unsafe: $scratch/homes/filed is not a directory
login erin: accepted, root $scratch/homes/erin made for uid 61014, gid 61014
login alice: accepted, but root $scratch/missing-parent/homes/alice is missing: there is no $scratch/missing-parent/homes
login eve: refused, $(unsafe "$scratch/racy-homes" 0 0777)
login alice: refused, $(unsafe "$scratch/groupw-homes" 0 0775)
login alice: refused, $(unsafe "$scratch/others-homes" 65534 0755)
login alice: refused, $(unsafe "$scratch/unsafe-parent" 0 0777)
login alice: refused, $(users_error users.others 0 0644)
login alice: refused, $(users_error users.group 0 0640)
login alice: refused, $(users_error users.nobodys 65534 0600)
login alice: refused, $scratch/users.crlf: line 1 is malformed: it ends in a carriage return (a Windows line end)
EOF_LOG
if $fuse; then
  expect "logged: the unanswering folder of roots" \
    logged "login alice: refused, $scratch/unanswering/alice took longer than 3 s to check or make"
fi
expect "no log line holds a password" \
  test -z "$(for secret in "${password[@]}" "${wrong[@]}"; do grep -aF -- "$secret" syslog; done)"
# Without a syslog the program says nothing elsewhere either.
expect "the main server's standard error is empty" test ! -s main.login.log

if [[ $failed -eq 0 ]]; then
  echo "pure-ftpd: every row as expected"
else
  echo "--- what the login program logged:"
  grep -a vestrill-ftp syslog
fi
[[ $failed -eq 0 ]]
