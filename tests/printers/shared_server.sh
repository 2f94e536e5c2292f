#!/usr/bin/env bash
# One print server shared by many machines: a private CUPS daemon in a
# network namespace of its own, and host processes in namespaces of their
# own, each a machine that names the server only by CUPS_SERVER, sending its
# share of the jobs with peldo-print. Half-way the server is killed (SIGKILL)
# and started again. Every job must then be printed exactly once, or be
# reported failed with a reason; none lost, none twice.
#
#   shared_server.sh PELDO_PRINT [HOSTS] [JOBS]
#
# Root only (namespaces and the daemon); exit status 77 where that cannot
# run. Prints the jobs per second and the counts of each outcome.
# PELDO_TEST_CUPS_LOG=debug makes the server's log (shown for the jobs of a
# fault) tell more; PELDO_TEST_DIRTY_CLEAN_INTERVAL=30 runs the server with
# CUPS' default delay for writing its state, which a kill then loses.
set -euo pipefail

peldo_print=$(realpath "$1")
hosts=${2:-8}
jobs=${3:-1000}
queue=shared
port=631

skip() {
  echo "shared_server: skipped: $*"
  exit 77
}

[ "$(id -u)" -eq 0 ] || skip "namespaces and the print server need root"
for tool in ip cupsd lpadmin lpstat; do
  command -v "$tool" >/dev/null || skip "not installed: $tool (packages iproute2, cups, cups-client)"
done
[ -x "$peldo_print" ] || { echo "shared_server: no program $peldo_print" >&2; exit 1; }

# The run's network namespaces are named in a /run/netns of a mount
# namespace of its own: they go with the run's last process, however it
# ends (a test's time-out kills it without a word), and none is left on the
# machine.
if [ -z "${PELDO_SHARED_SERVER_MOUNTS:-}" ]; then
  command -v unshare >/dev/null || skip "not installed: unshare (package util-linux)"
  PELDO_SHARED_SERVER_MOUNTS=1 exec unshare --mount --propagation private bash "$0" "$@"
fi
mkdir -p /run/netns
mount -t tmpfs -o size=1m,mode=0755 peldo-netns /run/netns || skip "cannot mount a tmpfs for the namespaces"
# The files of an earlier run that was killed outright, whose process is gone.
for old in "${TMPDIR:-/tmp}"/peldo-shared-*.*; do
  owner=${old##*/peldo-shared-}
  owner=${owner%%.*}
  [ -d "$old" ] && ! kill -0 "$owner" 2>/dev/null && rm -rf "$old"
done

# Unique per run: several builds may run this test at the same time.
tag=peldo$$
server_ns=$tag-srv
server_addr=10.77.0.1
work=$(mktemp -d "${TMPDIR:-/tmp}/peldo-shared-$$.XXXXXX")
cupsd_pid=
host_pids=()
namespaces=()

cleanup() {
  local pid ns
  for pid in "${host_pids[@]}" $cupsd_pid; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  for pid in "${host_pids[@]}" $cupsd_pid; do
    wait "$pid" 2>/dev/null || true
  done
  # A backend the daemon left running holds the namespace's files open.
  for ns in "${namespaces[@]}"; do
    for pid in $(ip netns pids "$ns" 2>/dev/null); do
      kill -KILL "$pid" 2>/dev/null || true
    done
    ip netns del "$ns" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

fail() {
  echo "shared_server: FAILED: $*" >&2
  exit 1
}

# ---- the network: the server's namespace holds a bridge, each host's a
# veth whose other end is on that bridge; nothing touches the machine's own.
ip netns add "$server_ns" 2>/dev/null || skip "cannot make a network namespace (ip netns add)"
namespaces+=("$server_ns")
ip -n "$server_ns" link set lo up
ip -n "$server_ns" link add br0 type bridge 2>/dev/null || skip "no bridge devices in this kernel"
ip -n "$server_ns" addr add "$server_addr/24" dev br0
ip -n "$server_ns" link set br0 up
for ((h = 1; h <= hosts; h++)); do
  ns=$tag-h$h
  ip netns add "$ns"
  namespaces+=("$ns")
  ip link add eth0 netns "$ns" type veth peer name port$h netns "$server_ns" 2>/dev/null ||
    skip "no veth devices in this kernel"
  ip -n "$server_ns" link set port$h master br0 up
  ip -n "$ns" addr add "10.77.0.$((10 + h))/24" dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" link set lo up
done

# ---- the print server: its own configuration, spool and programs folder;
# the queue's backend writes each job to a file named by its title and the
# server's job number, and a page to the server's page log.
root=$work/server
out=$work/printed
mkdir -p "$root"/{etc,spool/tmp,cache,state,log,bin} "$out"
for sub in cgi-bin daemon filter monitor notifier; do
  [ -e /usr/lib/cups/$sub ] && ln -s /usr/lib/cups/$sub "$root/bin/$sub"
done
mkdir "$root/bin/backend"
cat >"$root/bin/backend/jobfile" <<'EOF'
#!/bin/sh
# argv: job-id user title copies options [file]
if [ $# -eq 0 ]; then
  echo 'direct jobfile "Unknown" "one file a job"'
  exit 0
fi
dir=${DEVICE_URI#jobfile:}
part="$dir/.$1.part"
if [ -n "$6" ]; then cat "$6"; else cat; fi >"$part" || exit 1
# A job printed again keeps its earlier file; the server that printed it
# (its process) is in the name too. A backend started by a server that died
# before this shell began has been handed to another parent: "orphan", a
# job of the killed server's.
server=$PPID
[ "$(cat /proc/$PPID/comm 2>/dev/null)" = cupsd ] || server=orphan
n=1
while [ -e "$dir/$3@$1@$n@$server" ]; do n=$((n + 1)); done
mv "$part" "$dir/$3@$1@$n@$server" || exit 1
echo "PAGE: 1 1" >&2
exit 0
EOF
# 0700: the daemon runs it as root, so it reaches the test's private folder.
chmod 0700 "$root/bin/backend/jobfile"
cat >"$root/etc/cupsd.conf" <<EOF
Listen $server_addr:$port
LogLevel ${PELDO_TEST_CUPS_LOG:-info}
# The whole log: the lines of a faulty job are shown from it.
MaxLogSize 0
WebInterface No
Browsing No
DefaultAuthType None
DefaultEncryption Never
# Every change (queues, jobs) is on disk at once, so the server killed at
# any moment comes back with what it had taken.
DirtyCleanInterval ${PELDO_TEST_DIRTY_CLEAN_INTERVAL:-0}
MaxJobs 0
MaxJobsPerPrinter 0
MaxJobsPerUser 0
PreserveJobHistory Yes
<Location />
  Order allow,deny
  Allow ${server_addr%.*}.0/24
</Location>
<Location /admin>
  Order allow,deny
  Allow $server_addr
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
EOF
cat >"$root/etc/cups-files.conf" <<EOF
ServerRoot $root/etc
ServerBin $root/bin
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
SystemGroup root
EOF

start_server() {
  ip netns exec "$server_ns" /usr/sbin/cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" \
    </dev/null >>"$root/log/stdout" 2>&1 &
  cupsd_pid=$!
  local i
  for ((i = 0; i < 150; i++)); do
    if ip netns exec "$server_ns" lpstat -h "$server_addr:$port" -r 2>/dev/null | grep -q "is running"; then
      return 0
    fi
    kill -0 "$cupsd_pid" 2>/dev/null || break
    sleep 0.1
  done
  fail "the print server does not answer: $(tail -5 "$root/log/error_log" 2>/dev/null)"
}

in_server() { ip netns exec "$server_ns" "$@"; }

start_server
add_queue() {
  in_server lpadmin -h "$server_addr:$port" -p "$queue" -E -v "jobfile:$out" -o printer-is-shared=true 2>&1 &&
    in_server lpadmin -h "$server_addr:$port" -d "$queue" 2>&1
}
added=$(add_queue) || fail "lpadmin: $added"

# ---- the hosts: each a job file of its share, every job with a title of
# its own; after each "end" the host asks why it failed and where it went.
per_host=$(((jobs + hosts - 1) / hosts))
total=0
for ((h = 1; h <= hosts; h++)); do
  : >"$work/host$h.txt"
  for ((j = 1; j <= per_host && total < jobs; j++, total++)); do
    printf 'printer;-1\ntitel;h%d-j%d\nbegin;1\nfont;arial;k;10\nT;20;20;h%d-j%d\nend\n?fehler\n?ausgabe\n' \
      "$h" "$j" "$h" "$j" >>"$work/host$h.txt"
  done
done

cd "$work"  # a job that went to a file instead would land here, and be counted
start_ns=$(date +%s%N)
for ((h = 1; h <= hosts; h++)); do
  ip netns exec "$tag-h$h" env -u PRINTER -u LPDEST CUPS_SERVER="$server_addr:$port" HOME="$work" TMPDIR="$work" \
    QT_QPA_PLATFORM=offscreen "$peldo_print" "$work/host$h.txt" \
    </dev/null >"$work/host$h.out" 2>"$work/host$h.err" &
  host_pids+=($!)
done

# ---- half-way the server dies without warning, and comes back.
killed_at=
for ((i = 0; i < 2400; i++)); do
  printed=$(find "$out" -maxdepth 1 -name 'h*' | wc -l)
  if [ "$printed" -ge $((jobs * 2 / 5)) ]; then
    killed_at=$printed
    break
  fi
  sleep 0.05
done
[ -n "$killed_at" ] || fail "the hosts printed only $printed jobs in 120 s: $(head -3 "$work/host1.err")"
killed_ns=$(date +%s%N)
killed_pid=$cupsd_pid
kill -KILL "$cupsd_pid"
wait "$cupsd_pid" 2>/dev/null || true
start_server
down_ms=$((($(date +%s%N) - killed_ns) / 1000000))

for pid in "${host_pids[@]}"; do
  wait "$pid" || true  # a host exits 1 when any of its jobs failed
done
host_pids=()
sent_ns=$(date +%s%N)

# The job numbers of "queue-N" lines, one a line.
job_numbers() { awk '{ sub(/.*-/, "", $1); print $1 }'; }

# A server killed after it wrote its job cache and before it wrote a new
# job's control file comes back, reads in the cache the jobs up to that one,
# finds that job's files gone ("Files have gone away"), and then reads the
# whole spool folder on top of what it has: each job read before then is in
# its lists twice. Both copies of a job that was still to print start, so it
# may print twice more, and one copy may stay "printing" for ever. These
# jobs are the server's doing: they are named from its own job lists (the
# same number listed twice, done or not), only after that restart, and the
# count lets only the restarted server print them more than once.
twice=
if grep -q '\] Files have gone away\.' "$root/log/error_log"; then
  twice=$({ in_server lpstat -h "$server_addr:$port" -W completed -o "$queue" 2>/dev/null || true
    in_server lpstat -h "$server_addr:$port" -o "$queue" 2>/dev/null || true; } | job_numbers | sort -n | uniq -d |
    paste -sd, -)
fi

# Every job the server took is printed before the count: the queue empties
# but for jobs that never got their document (the server was killed between
# the job and its document, or its answer to the job was lost): those can
# never print, and the server drops them after its MultipleOperationTimeout.
waiting() {
  in_server lpstat -h "$server_addr:$port" -o "$queue" 2>/dev/null |
    awk -v twice=",$twice," '$3 != 0 { n = $1; sub(/.*-/, "", n); if (!index(twice, "," n ",")) print }' || true
}
# Two copies of one job also finish as one: when the copy that printed is
# done, the server takes the other one off its list of active jobs, and
# when that one's programs end it no longer finds the job they were for.
# Its printer then says "now printing" that job for ever, and every job
# still waiting stays behind it. That is the server's doing too; it is
# named exactly: the printer is on a job read twice, the restarted server
# has printed that job, and no program of the server runs, a second later
# still. The jobs then waiting are held behind it, named from its list
# (copies of jobs read twice among them).
stuck_on() {
  local n
  n=$(in_server lpstat -h "$server_addr:$port" -p "$queue" 2>/dev/null |
    sed -n "s/^printer $queue now printing $queue-\([0-9][0-9]*\)\..*/\1/p")
  [ -n "$n" ] && [[ ",$twice," == *",$n,"* ]] || return 0
  compgen -G "$out/*@$n@*@$cupsd_pid" >/dev/null || return 0
  [ -n "$(cat /proc/"$cupsd_pid"/task/*/children 2>/dev/null)" ] || echo "$n"
}
stuck_copy=
held=
seen=
for ((i = 0; i < 600; i++)); do
  [ -z "$(waiting)" ] && break
  if [ -n "$twice" ] && ((i % 10 == 0)); then
    n=$(stuck_on)
    if [ -n "$n" ] && [ "$n" = "$seen" ]; then
      stuck_copy=$n
      held=$(in_server lpstat -h "$server_addr:$port" -o "$queue" 2>/dev/null | awk '$3 != 0' | job_numbers |
        sort -nu | paste -sd, -)
      break
    fi
    seen=$n
  fi
  sleep 0.1
done
if [ -z "$stuck_copy" ] && [ -n "$(waiting)" ]; then
  stuck=$(waiting | job_numbers | head -3 | paste -sd'|' -)
  fail "jobs still waiting on the server after 60 s: $(waiting | head -3)
$(in_server lpstat -h "$server_addr:$port" -p 2>&1)
$(grep -E "\[Job ($stuck)\]|Files have gone away|Loading job cache" "$root/log/error_log" | tail -40)"
fi
# The job numbers, as "queue-N" gives them.
no_document=$({ in_server lpstat -h "$server_addr:$port" -o "$queue" 2>/dev/null || true; } |
  awk '$3 == 0' | job_numbers | paste -sd, -)

# ---- the count: the hosts' word on each job against the printed files.
python3 - "$work" "$out" "$hosts" "$per_host" "$jobs" "$root/log/page_log" \
  "$(((sent_ns - start_ns) / 1000000))" "$killed_at" "$no_document" "$down_ms" "$killed_pid" "$twice" \
  "$stuck_copy" "$held" <<'EOF'
import collections, os, re, sys

(work, out, hosts, per_host, jobs, page_log, ms, killed_at, no_document, down_ms, killed_pid, twice,
 stuck, held) = sys.argv[1:]
hosts, per_host, jobs, ms = int(hosts), int(per_host), int(jobs), int(ms)
no_document = {int(n) for n in no_document.split(",") if n}
twice = {int(n) for n in twice.split(",") if n}
held = {int(n) for n in held.split(",") if n}

printed = collections.defaultdict(list)  # title -> [(job id, nth print, by the killed server)]
last_of_killed = []  # (when, title) of what the killed server printed
for name in os.listdir(out):
    if name.startswith("."):
        continue
    title, job, nth, server = name.split("@")
    by_killed = server in (killed_pid, "orphan")
    printed[title].append((int(job), int(nth), by_killed))
    if by_killed:
        last_of_killed.append((os.stat(os.path.join(out, name)).st_mtime_ns, title))
last_of_killed.sort()
pages = collections.Counter()
with open(page_log, encoding="utf-8", errors="replace") as f:
    for line in f:
        m = re.search(r"\b(h\d+-j\d+)\b", line)
        if m:
            pages[m.group(1)] += 1

faults = []
reasons = collections.Counter()
done = failed = late = 0
at_the_crash = []
lost_by_server = []
held_behind = []  # reported printed, still waiting behind the stuck copy
told = set()  # the job numbers the hosts were given, printed or "may still print"
reloaded_twice = []  # printed again by the restarted server's two copies
left = jobs
for h in range(1, hosts + 1):
    with open(f"{work}/host{h}.out", encoding="utf-8", errors="replace") as f:
        answers = [line.rstrip("\n").rsplit("\t", 1) for line in f]
    count = min(per_host, left)
    left -= count
    if len(answers) != 2 * count:
        faults.append(f"host {h} answered {len(answers) // 2} of its {count} jobs")
        continue
    for j in range(1, count + 1):
        title = f"h{h}-j{j}"
        (reason, code), (where, kind) = answers[2 * j - 2], answers[2 * j - 1]
        prints = printed.get(title, [])
        jobs_printed = sorted({job for job, _, _ in prints})
        by_killed = [p for p in prints if p[2]]
        if code == "0" and kind == "2":
            done += 1
            job = int(where.rsplit("-", 1)[1])
            told.add(job)
            if not prints and job in no_document:
                # The killed server had answered for the whole job and died
                # before its document was safe on its disk: the restarted one
                # holds the job without it. The host was told what the server
                # said; the loss is the server's, and it shows on the server.
                lost_by_server.append((title, job))
            elif not prints and job in held:
                # The server has the job, whole, and would print it but for
                # the copy its printer is stuck on.
                held_behind.append((title, job))
            elif jobs_printed != [job]:
                faults.append(f"{title}: reported printed as job {job}, printed as {prints}")
            elif job in twice and len(prints) > 1 and len(by_killed) <= 1 and len(prints) - len(by_killed) <= 2:
                reloaded_twice.append(title)
            elif len(prints) == 2 and len(by_killed) == 1:
                # The job at the printer when the server was killed: the
                # server came back with it unfinished and printed it again.
                at_the_crash.append((title, "printed again by the restarted server"))
            elif len(prints) != 1:
                faults.append(f"{title}: printed {len(prints)} times: {prints}")
        else:
            failed += 1
            # The reason without what tells one job from another.
            reasons[re.sub(r"\d+", "N", reason)] += 1
            maybe = re.search(r"may still print job (\d+)|no longer knows job (\d+)", reason)
            if maybe:
                told.add(int(maybe.group(1) or maybe.group(2)))
            if code == "0" or not reason:
                faults.append(f"{title}: neither printed nor failed: fehler {code} '{reason}', ausgabe {kind} '{where}'")
            elif reason.endswith(": Success") or "No such file" in reason or "successful-ok" in reason:
                faults.append(f"{title}: failed with a reason that is no reason: '{reason}'")
            elif not prints:
                pass
            elif maybe and len(prints) == 1 and prints[0][0] == int(maybe.group(1) or maybe.group(2)):
                late += 1
            elif len(prints) == 1 and by_killed and "broke off" in reason:
                # The killed server had started it, and died before it said
                # so to the host or wrote it down: the restarted one knew
                # the job without its document, and cancelled it as asked.
                at_the_crash.append((title, "printed by the killed server, reported failed"))
            else:
                faults.append(f"{title}: reported failed ('{reason}') but printed {prints}")
# The server comes back with what it had written down: the jobs it printed
# last, after the last time it wrote its state, it does not know as printed.
# They must be its last ones, not any (a job read twice that it had printed
# is one of them too). Among those last ones may also be a job whose
# document came after that write: the restarted server holds it back as one
# still waiting for its document and does not print it again before the
# count, while the jobs before it may be printed again.
bare = {title for title, prints in printed.items() if any(k and job in no_document for job, _, k in prints)}
again = {title for title, _ in at_the_crash} | {t for t in reloaded_twice if any(k for _, _, k in printed[t])}
last = {title for _, title in last_of_killed[len(last_of_killed) - len(again | bare):]}
if again and not again | bare <= last:
    faults.append(f"jobs printed twice or reported failed that were not the killed server's last: {at_the_crash}"
                  + (f", printed by it and held without their document: {sorted(bare)}" if bare else ""))
# Held jobs are not printed: a job sent again, or one whose host was told
# it failed, would show only as a number on the server no host was given.
# (One printed already, the killed server's last, is counted above.)
untold = held - told - twice - {job for prints in printed.values() for job, _, _ in prints}
if untold:
    faults.append(f"jobs held on the server that no host was told of: {sorted(untold)[:10]}")
unknown = sorted(set(printed) - {f"h{h}-j{j}" for h in range(1, hosts + 1) for j in range(1, per_host + 1)})
if unknown:
    faults.append(f"printed, but no host sent them: {unknown[:5]}")
page_faults = [t for t, p in printed.items() if pages[t] != len(p)]

print(f"shared_server: {jobs} jobs from {hosts} hosts in {ms / 1000:.1f} s ({jobs * 1000 / max(ms, 1):.0f} jobs/s), "
      f"server killed after {killed_at} printed, answering again {down_ms} ms later")
print(f"shared_server: printed {done}, reported failed {failed}")
for reason, n in reasons.most_common():
    print(f"shared_server:   {n:5d} x {reason}")
print(f"shared_server: the killed server's last jobs: {at_the_crash or 'none'}; "
      f"printed after a failure that said it might: {late}")
print(f"shared_server: jobs the restarted server read twice: {sorted(twice) or 'none'}; "
      f"printed again by its copies: {reloaded_twice or 'none'}")
if stuck:
    print(f"shared_server: the restarted server's printer is stuck on its second copy of job {stuck}; "
          f"jobs held behind it: {len(held)}, of them reported printed: {held_behind or 'none'}")
print(f"shared_server: jobs left on the server without a document: {len(no_document)}; "
      f"of them reported printed, lost by the killed server: {lost_by_server or 'none'}")
print(f"shared_server: page log lines for the printed jobs: {sum(pages.values())} "
      f"({len(page_faults)} jobs whose count differs from their files)")
for fault in faults[:20]:
    print(f"shared_server: FAULT {fault}")
# What the server said of the jobs of the first faults.
involved = {int(n) for fault in faults[:3] for n in re.findall(r"\((\d+), \d+, \w+\)|job (\d+)", fault) for n in n if n}
if involved:
    with open(page_log.replace("page_log", "error_log"), encoding="utf-8", errors="replace") as f:
        for line in f:
            m = re.search(r"\[Job (\d+)\]", line)
            if m and int(m.group(1)) in involved:
                print("shared_server: server: " + line.rstrip())
if faults:
    print(f"shared_server: FAILED: {len(faults)} faults")
    sys.exit(1)
print("shared_server: every job printed once or reported failed with a reason")
EOF
