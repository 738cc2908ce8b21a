#!/usr/bin/env bash
# Boots one VM that runs one test program: run.sh VMDIR PROGRAM [GTEST_FILTER].
# The program sees the host's tree read-only, the VM's own disks, arrays and
# device-mapper, and exits; the VM then powers off and its status is ours.
set -uo pipefail
vmdir=$1 program=$2 filter=${3:-}
build=${KIVO_BUILD_DIR:?} source=${KIVO_SOURCE_DIR:?}
# The VM has a /run of its own over the host's tree: what lies under it
# cannot be seen in there. (Its /tmp is its own too, but the VM's init shows
# the trees given here at their own paths.)
build=$(realpath -m "$build") source=$(realpath -m "$source") vmdir=$(realpath -m "$vmdir")
for d in "$build" "$source" "$vmdir"; do
  case $d/ in
    /run/*) echo "run.sh: $d lies under /run, which the VM has of its own: check out and build elsewhere" >&2; exit 1 ;;
  esac
done
results=$(mktemp -d "$vmdir/results.XXXXXX")
trap 'rm -rf "$results"' EXIT
# TCG by default: the nested KVM of the development machines and CI hangs
# before the kernel's first line. KIVO_VM_ACCEL=kvm takes it where it works.
accel=(-accel tcg)
if [ "${KIVO_VM_ACCEL:-tcg}" = kvm ] && [ -w /dev/kvm ]; then accel=(-accel kvm -cpu host); fi
log="$results/console"
timeout "${KIVO_VM_TIMEOUT:-280}" qemu-system-x86_64 "${accel[@]}" -m 1024 -smp 2 -nographic -no-reboot -nic none \
  -kernel "$vmdir/vmlinuz" -initrd "$vmdir/initrd.img" \
  -append "console=ttyS0 ${KIVO_VM_QUIET-quiet} panic=-1 kivo.test=$program kivo.results=$results kivo.build=$build kivo.source=$source${filter:+ kivo.filter=$filter}" \
  -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
  -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
  -fsdev local,id=results,path="$results",security_model=none \
  -device virtio-9p-pci,fsdev=results,mount_tag=results \
  < /dev/null 2>&1 | tee "$log" | tr -d '\r'
status=$(sed -n 's/.*VM-RESULT: \([0-9]*\).*/\1/p' "$log" | tail -1)
[ -n "$status" ] || { echo "run.sh: the VM gave no result" >&2; exit 1; }
exit "$status"
