#!/bin/sh
# A one-node Slurm cluster on this machine, for tests: munged, slurmctld and
# slurmd from Debian's munge and slurm-wlm, with every key, socket, state,
# spool and log file in DIR, so nothing of the machine's own setup is used
# or changed. Runs as root (the daemons then run as root too).
#   sh tools/slurm.sh start DIR   starts the daemons and waits until the
#                                 node takes jobs; prints the SLURM_CONF
#                                 line that commands need
#   sh tools/slurm.sh stop DIR    ends the daemons started in DIR
#   SLURM_TEST_PORT  slurmctld's port (default 16817; slurmd takes the next)
set -e
action="$1"
dir="$2"
[ -n "$action" ] && [ -n "$dir" ] || {
  echo "usage: sh tools/slurm.sh start|stop DIR" >&2
  exit 2
}

stop_daemons() {
  # Only the processes whose PID files this script wrote in DIR.
  for name in slurmd slurmctld munged; do
    pidfile="$dir/run/$name.pid"
    [ -f "$pidfile" ] || continue
    pid="$(cat "$pidfile")"
    if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null || true
      i=0
      while kill -0 "$pid" 2>/dev/null && [ $i -lt 50 ]; do
        sleep 0.1
        i=$((i + 1))
      done
      kill -0 "$pid" 2>/dev/null && kill -9 "$pid" 2>/dev/null || true
    fi
    rm -f "$pidfile"
  done
}

fail() {
  echo "slurm: $1" >&2
  for log in "$dir"/log/*.log; do
    [ -f "$log" ] || continue
    echo "== $log" >&2
    tail -n 30 "$log" >&2
  done
  stop_daemons
  exit 1
}

case "$action" in
stop)
  [ -d "$dir" ] && stop_daemons
  exit 0
  ;;
start) ;;
*)
  echo "usage: sh tools/slurm.sh start|stop DIR" >&2
  exit 2
  ;;
esac

[ "$(id -u)" -eq 0 ] || { echo "slurm: must run as root" >&2; exit 1; }
for b in munged mungekey slurmctld slurmd sinfo; do
  command -v "$b" >/dev/null 2>&1 || PATH="$PATH:/usr/sbin:/sbin"
  command -v "$b" >/dev/null 2>&1 || { echo "slurm: $b not found" >&2; exit 1; }
done

mkdir -p "$dir"
dir="$(cd "$dir" && pwd)"
# munged refuses key and socket folders that others can write to.
mkdir -p "$dir/munge" "$dir/run" "$dir/log" "$dir/state" "$dir/spool"
chmod 700 "$dir/munge" "$dir/run"
chmod 755 "$dir" "$dir/log" "$dir/state" "$dir/spool"
port="${SLURM_TEST_PORT:-16817}"
host="$(hostname -s)"
cpus=2

[ -f "$dir/munge/munge.key" ] || mungekey --create --keyfile="$dir/munge/munge.key" \
  || dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 2>/dev/null
chmod 600 "$dir/munge/munge.key"
munged --force --socket="$dir/munge/munge.socket" \
  --key-file="$dir/munge/munge.key" --pid-file="$dir/run/munged.pid" \
  --log-file="$dir/log/munged.log" --seed-file="$dir/munge/munged.seed" \
  || fail "munged did not start"

cat > "$dir/slurm.conf" <<EOF
ClusterName=tarnwick-test
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SlurmctldTimeout=30
SlurmdTimeout=30
InactiveLimit=0
MinJobAge=30
KillWait=5
Waittime=0
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1000 State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF="$dir/slurm.conf"

slurmctld -f "$SLURM_CONF" -i || fail "slurmctld did not start"
slurmd -f "$SLURM_CONF" || fail "slurmd did not start"

# Ready when the node is idle in the partition.
i=0
until sinfo -h -N -o "%t" 2>/dev/null | grep -q "^idle"; do
  i=$((i + 1))
  [ $i -lt 60 ] || fail "the node did not come up within 30 s ($(sinfo -h -N -o '%t %E' 2>&1))"
  sleep 0.5
done
echo "SLURM_CONF=$SLURM_CONF"
