#!/usr/bin/env bash
# Many files at once with GNU parallel, as the README shows it:
#   batch_test.sh TOOL SAMPLE_GENERATOR
# Every output appears whole or not at all, also when two jobs write the same
# name; the exit status tells the runner which jobs to run again; the jobs
# that failed are run again alone.
set -u

tool=$1
make_sample=$2
source "$(cd "$(dirname "$0")" && pwd)/../support/checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vyr-batch-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

W=64
H=48
# The frames of a video file, for comparing outputs.
frames() { ffmpeg -nostdin -v error -i "$1" -f rawvideo -pix_fmt bgr24 -; }
mkdir in out
for k in 1 2 3 4 5 6; do
    "$make_sample" frames --size ${W}x$H --frames 8 --cut 4 --sigma 6 --seed $k |
        ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr0 -s ${W}x$H -r 25 -i - \
            -c:v ffv1 -pix_fmt yuv420p in/clip$k.mkv
done
echo "not a video" > in/broken.mkv

parallel --joblog jobs.log -j 3 "$tool" -q --threads 2 {} out/{/.}.mkv ::: in/*.mkv \
    2> said.txt
check "parallel: one job failed" equal $? 1
check "the failed job is the broken file" \
    equal "$(awk -F'\t' 'NR > 1 && $7 != 0 { print $7, $9 }' jobs.log)" \
    "1 $tool -q --threads 2 in/broken.mkv out/broken.mkv"
check "its reason, one line" equal "$(grep -c 'in/broken.mkv: cannot open as a video file' said.txt)" 1
check "whole outputs only" equal "$(ls out | tr '\n' ' ')" \
    "clip1.mkv clip2.mkv clip3.mkv clip4.mkv clip5.mkv clip6.mkv "
for k in 1 2 3 4 5 6; do
    "$tool" -q --threads 1 in/clip$k.mkv alone$k.mkv
    frames out/clip$k.mkv > batch.bgr && frames alone$k.mkv > alone.bgr
    check "clip $k: the frames of a run alone" cmp -s batch.bgr alone.bgr
done

# The failed job again, once its input is mended; the others are not run again.
cp in/clip1.mkv in/broken.mkv

touch -d '1 hour ago' out/clip*.mkv
marks=$(stat -c %Y out/clip*.mkv | tr '\n' ' ')
parallel --joblog jobs.log --retry-failed -j 3 > /dev/null 2>&1
check "parallel --retry-failed: done" equal $? 0
frames out/broken.mkv > mended.bgr && frames out/clip1.mkv > clip1.bgr
check "the mended file done" cmp -s mended.bgr clip1.bgr
check "the others not run again" equal "$(stat -c %Y out/clip*.mkv | tr '\n' ' ')" "$marks"

# Two jobs writing one name at once: the file is one of the two whole.
frames alone2.mkv > alone2.bgr
frames alone3.mkv > alone3.bgr
for round in 1 2 3; do
    parallel -j 2 "$tool" -q --threads 1 {} out/same.mkv ::: in/clip2.mkv in/clip3.mkv
    check "round $round: both jobs done" equal $? 0
    frames out/same.mkv > same.bgr
    if cmp -s same.bgr alone2.bgr || cmp -s same.bgr alone3.bgr; then
        check "round $round: one whole output" true
    else
        check "round $round: one whole output" false
    fi
done
check "nothing else left in the folder" equal "$(ls out | wc -l)" 8

# A mistake in the command line: exit status 2, nothing to retry.
parallel "$tool" --frobnicate {} out/{/.}-x.mkv ::: in/clip1.mkv 2> /dev/null
check "a bad option: one job failed" equal $? 1
"$tool" --frobnicate in/clip1.mkv out/x.mkv 2> /dev/null
check "a bad option: status 2" equal $? 2

checks_done batch
