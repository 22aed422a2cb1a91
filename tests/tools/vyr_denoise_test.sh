#!/usr/bin/env bash
# Command-line tests of vyr-denoise, one group per CTest test:
#   vyr_denoise_test.sh TOOL SAMPLE_GENERATOR GROUP [STALE_MODULE]
# Frames come from vyr-make-sample (the test scene with seeded noise), video
# files from the ffmpeg command.
set -u

tool=$1
make_sample=$2
group=$3
stale_module=${4:-} # a video module that refuses the tool's interface version
# Group "hidden": the files group where no folder makes files without a name
# (a library preloaded into the tool makes O_TMPFILE fail).
no_unnamed_files=
if [ "$group" = hidden ]; then
    no_unnamed_files=$4
    group=files
fi

source "$(cd "$(dirname "$0")" && pwd)/../support/checks.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/vyr-denoise-test.XXXXXX")
# (A bind mount of the files group goes first, if a run stopped before it did.)
trap 'umount "$work/alias" 2> /dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
if [ -n "$no_unnamed_files" ]; then
    printf '#!/usr/bin/env bash\nLD_PRELOAD=%q exec %q "$@"\n' "$no_unnamed_files" "$tool" > tool-without-unnamed-files
    chmod +x tool-without-unnamed-files
    tool=$work/tool-without-unnamed-files
fi

W=96
H=64
frame_bytes=$((W * H * 4))
frames_in() { echo $(($(stat -c %s "$1") / frame_bytes)); }
psnr() { "$make_sample" psnr --size ${W}x$H "$1" "$2"; }
# frames FIRST..FIRST+COUNT-1 of a raw file
slice() { tail -c +$(($2 * frame_bytes + 1)) "$1" | head -c $(($3 * frame_bytes)) > "$4"; }

"$make_sample" frames --size ${W}x$H --frames 12 --cut 0 --sigma 8 > noisy.raw
"$make_sample" frames --clean --size ${W}x$H --frames 12 --cut 0 > clean.raw

# SOURCE DAMAGED: a copy of a video file with the start of two of its video
# packets overwritten, which FFmpeg's decoder reports and conceals.
damaged_video() {
    cp "$1" "$2"
    ffprobe -v error -select_streams v -show_entries packet=pos -of csv=p=0 "$1" | sed -n '11p;31p' |
        while read -r pos; do
            printf '\xff\xff\xff\xff\xff\xff\xff\xff' | dd of="$2" bs=1 seek=$((pos + 8)) conv=notrunc status=none
        done
}

# The temporary file that process PID writes for OUT: a hidden file beside
# it, or one without a name ("FOLDER/#INODE (deleted)").
temporary_of() {
    local dir base
    dir=$(cd "$(dirname "$2")" && pwd)
    base=$(basename "$2")
    find /proc/$1/fd -lname "$dir/.$base.vyr-*" -o -lname "$dir/#* (deleted)" 2> /dev/null | head -1
}
# Starts the tool on noisy.raw from a pipe that stays open and waits (up to
# 30 s) until its temporary output OUT is made, by when its signal handlers
# are set: `waiting_run OUT ARGS...` sets pid and feeder (end it with
# end_feeder), and temporary to what the fd of the temporary file leads to;
# stderr goes to err.txt.
waiting_run() {
    local out=$1 i fd
    shift
    rm -f frames.fifo
    mkfifo frames.fifo
    (cat noisy.raw; exec sleep 60) > frames.fifo 2> /dev/null &
    feeder=$!
    "$tool" "$@" < frames.fifo 2> err.txt &
    pid=$!
    temporary=
    for i in $(seq 300); do
        fd=$(temporary_of $pid "$out")
        [ -n "$fd" ] && temporary=$(readlink "$fd") && return 0
        sleep 0.1
    done
}
end_feeder() {
    kill $feeder 2> /dev/null
    wait $feeder 2> /dev/null
}

no_output_left() { # OUT: neither it nor a temporary file beside it exists
    local dir base
    dir=$(dirname "$1")
    base=$(basename "$1")
    [ ! -e "$1" ] && [ -z "$(find "$dir" -maxdepth 1 -name ".$base.vyr-*" 2>/dev/null)" ]
}

case $group in
raw)
    # One output frame per input frame, file to file and through pipes.
    for alg in vyr small medium big; do
        "$tool" --size ${W}x$H --algorithm $alg noisy.raw out-$alg.raw
        check "$alg: exit status" equal $? 0
        check "$alg: frame count" equal "$(stat -c %s out-$alg.raw)" "$(stat -c %s noisy.raw)"
        check "$alg: denoises" above "$(psnr clean.raw out-$alg.raw)" "$(psnr clean.raw noisy.raw)" 2
    done
    # The fourth byte of the output is 0 whatever the input's was.
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr0 -s ${W}x$H -i noisy.raw -f rawvideo -pix_fmt bgra opaque.raw
    for alg in vyr big; do
        "$tool" --size ${W}x$H --algorithm $alg opaque.raw opaque-out.raw
        check "$alg: the input's fourth bytes are 255" equal "$(od -An -v -tu1 -w4 opaque.raw | awk '$4 != 255' | wc -l)" 0
        check "$alg: the fourth byte out is 0" equal "$(od -An -v -tu1 -w4 opaque-out.raw | awk '$4 != 0' | wc -l)" 0
    done
    # The bytes out are the filter's with the fourth one 0: with both
    # strengths 0 it passes frames through. One frame within a write, one
    # over several with a short last one, two rows a write, frames that the
    # file hands to the disk during the run; files (new and replaced), and
    # pipes that give short reads.
    pass_through=(--quiet --config "ConfigManual(0, 0, 0, 0, 0)")
    for size in 1x1 300x250 32768x3 1000x1000; do
        for i in $(seq 41); do cat noisy.raw; done | head -c $((${size/x/*} * 4 * 3)) |
            perl -0777 -pe '$_ |= "\0\0\0\xff" x (length($_) / 4)' > pass.raw
        perl -0777 -pe '$_ &= "\xff\xff\xff\0" x (length($_) / 4)' pass.raw > pass-expected.raw
        "$tool" "${pass_through[@]}" --size $size pass.raw pass-out.raw
        check "$size: passed through, file to file" cmp -s pass-out.raw pass-expected.raw
        cat pass.raw | "$tool" "${pass_through[@]}" --size $size - - | cat > pass-out.raw
        check "$size: passed through, pipe to pipe" cmp -s pass-out.raw pass-expected.raw
    done
    cat noisy.raw | "$tool" --size ${W}x$H - - > piped.raw
    check "pipes: exit status" equal $? 0
    check "pipes: same bytes as files" cmp -s piped.raw out-vyr.raw
    "$tool" --size ${W}x$H --config "ConfigManual(0, 0, 168, 8, 30)" noisy.raw a.raw &&
        "$tool" --size ${W}x$H --preset 3 noisy.raw b.raw
    check "a saved command and the preset it came from agree" cmp -s a.raw b.raw
    # The thread count changes no byte.
    for alg in vyr big; do
        for threads in 1 3 16; do
            "$tool" --size ${W}x$H --algorithm $alg --threads $threads noisy.raw threads.raw
            check "$alg: --threads $threads gives the default's bytes" cmp -s threads.raw out-$alg.raw
        done
    done
    # With no EGL driver to be found, the CPU path runs as before and --gpu
    # says so and falls back to it.
    no_egl=(env __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json)
    "${no_egl[@]}" "$tool" --size ${W}x$H noisy.raw no-egl.raw
    check "without EGL: the CPU path runs" cmp -s no-egl.raw out-vyr.raw
    "${no_egl[@]}" "$tool" --gpu --size ${W}x$H noisy.raw no-egl-gpu.raw 2> no-egl.txt
    check "without EGL: --gpu falls back to the CPU" cmp -s no-egl-gpu.raw out-vyr.raw
    check "without EGL: --gpu says why" grep -q "no OpenGL context" no-egl.txt
    ;;
delay)
    # Output frame i is the result centred on input frame i, for both
    # algorithms on the CPU and (where it builds) the GPU; the bilateral
    # filter's delay is made up by the tool.
    for alg in vyr small big "vyr --gpu" "big --gpu"; do
        "$tool" --size ${W}x$H --algorithm $alg noisy.raw out.raw 2> /dev/null
        check "$alg: 12 frames out" equal "$(frames_in out.raw)" 12
        slice out.raw 0 11 out-first.raw
        slice out.raw 1 11 out-last.raw
        slice clean.raw 0 11 clean-first.raw
        slice clean.raw 1 11 clean-last.raw
        aligned=$(psnr clean.raw out.raw)
        check "$alg: output not one frame behind" above "$aligned" "$(psnr clean-first.raw out-last.raw)" 6
        check "$alg: output not one frame ahead" above "$aligned" "$(psnr clean-last.raw out-first.raw)" 6
        slice out.raw 11 1 out-11.raw
        slice clean.raw 11 1 clean-11.raw
        slice clean.raw 10 1 clean-10.raw
        check "$alg: the last frame is the last input's" above "$(psnr clean-11.raw out-11.raw)" "$(psnr clean-10.raw out-11.raw)" 6
    done
    # The motion mode's delay: every frame once, in order, the last ones at
    # the end; clips shorter than the delay and a single frame too.
    for d in 0 1 2 3; do
        "$tool" --size ${W}x$H --noise-model motion --motion-delay $d noisy.raw out.raw
        check "motion delay $d: 12 frames out" equal "$(frames_in out.raw)" 12
        for i in 0 5 11; do
            slice out.raw $i 1 out-i.raw
            slice clean.raw $i 1 clean-i.raw
            slice clean.raw $((i == 11 ? 10 : i + 1)) 1 clean-other.raw
            check "motion delay $d: frame $i is input $i's" above "$(psnr clean-i.raw out-i.raw)" "$(psnr clean-other.raw out-i.raw)" 6
        done
        slice noisy.raw 0 2 two.raw
        slice noisy.raw 0 1 one.raw
        "$tool" --size ${W}x$H --noise-model motion --motion-delay $d two.raw out-two.raw
        "$tool" --size ${W}x$H --noise-model motion --motion-delay $d one.raw out-one.raw
        check "motion delay $d: 2 frames out of 2" equal "$(frames_in out-two.raw)" 2
        check "motion delay $d: 1 frame out of 1" equal "$(frames_in out-one.raw)" 1
        slice out-two.raw 1 1 out-i.raw
        slice clean.raw 1 1 clean-i.raw
        slice clean.raw 0 1 clean-other.raw
        check "motion delay $d: the second of 2 is the second" above "$(psnr clean-i.raw out-i.raw)" "$(psnr clean-other.raw out-i.raw)" 6
    done
    check "motion delay 0: the bytes of the mode without the option" bash -c \
        "\"$tool\" --size ${W}x$H --noise-model motion noisy.raw plain.raw && \"$tool\" --size ${W}x$H --noise-model motion --motion-delay 0 noisy.raw zero.raw && cmp -s plain.raw zero.raw"
    ;;
errors)
    head -c $((5 * frame_bytes + 1000)) noisy.raw > partial.raw
    echo "not a video" > text.mkv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=${W}x$H:rate=25 -t 2 -c:v libx264 -pix_fmt yuv420p whole.mkv
    head -c $(($(stat -c %s whole.mkv) / 2)) whole.mkv > cut.mkv
    # Cut off after 45 of 50 frames, inside the last 0.25 s.
    head -c "$(ffprobe -v error -select_streams v -show_entries packet=pos -of csv=p=0 whole.mkv | sed -n 46p)" whole.mkv > cut45.mkv
    # The header states 50 frames.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=${W}x$H:rate=25 -t 2 -c:v mpeg4 whole.avi
    head -c $(($(stat -c %s whole.avi) / 2)) whole.avi > cut.avi
    damaged_video whole.mkv damaged.mkv
    # Two pieces joined: the second one's timestamps start again.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=${W}x$H:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 \
        -c:v libx264 -pix_fmt yuv420p -c:a mp2 -shortest piece.ts
    cat piece.ts piece.ts > joined.ts
    mkdir adir
    # expected status | words stderr must hold | arguments (OUT is always out.*)
    cases=(
        "1|63x64 frames|--size 63x64 noisy.raw out.raw"
        "1|partial last frame|--size ${W}x$H partial.raw out.raw"
        "1|ends inside frame 5|--size ${W}x$H - out.raw < <(cat partial.raw)"
        "2|unknown option --frobnicate|--frobnicate --size ${W}x$H noisy.raw out.raw"
        "2|needs a value|--size"
        "2|wants WIDTHxHEIGHT|--size 96by64 noisy.raw out.raw"
        "2|unknown preset|--preset 8 --size ${W}x$H noisy.raw out.raw"
        "2|unknown algorithm|--algorithm huge --size ${W}x$H noisy.raw out.raw"
        "2|from 0 to 100|--strength 101 --size ${W}x$H noisy.raw out.raw"
        "2|from 1 to 1024|--threads 0 --size ${W}x$H noisy.raw out.raw"
        "2|--motion-delay wants a whole number from 0 to 3, not '4'|--noise-model motion --motion-delay 4 --size ${W}x$H noisy.raw out.raw"
        "2|--motion-delay wants a whole number from 0 to 3, not '-1'|--noise-model motion --motion-delay -1 --size ${W}x$H noisy.raw out.raw"
        "2|needs an input and an output|--size ${W}x$H noisy.raw"
        "2|--config \"ConfigManual(0,0,168)\"|--config 'ConfigManual(0,0,168)' --size ${W}x$H noisy.raw out.raw"
        "2|--config \"ConfigSomething(1, 2, 3, 4)\"|--config 'ConfigSomething(1, 2, 3, 4)' --size ${W}x$H noisy.raw out.raw"
        "1|missing.raw: cannot open|--size ${W}x$H missing.raw out.raw"
        "1|adir: is a directory|--size ${W}x$H adir out.raw"
        "1|no/such/dir/out.raw: cannot create|--size ${W}x$H noisy.raw no/such/dir/out.raw"
        "1|adir: is a directory|--size ${W}x$H noisy.raw adir"
        "1|noisy.raw: is the input file too|--size ${W}x$H noisy.raw noisy.raw"
        "1|missing.mkv: cannot open|missing.mkv out.mkv"
        "1|text.mkv: cannot open as a video file|text.mkv out.mkv"
        "1|noisy.raw: cannot open as a video file (Invalid data found when processing input); for raw BGRA frames give their size: --size WxH|noisy.raw out.mkv"
        "2|unknown command \"Config\" (expected ConfigAuto, ConfigManual, ConfigAutoModel or ConfigAutoMotion)|--config 'Config(1)' --print-config"
        "1|cut.mkv: ends early|cut.mkv out.mkv"
        "1|cannot tell the container|whole.mkv out.frob"
        "1|is not a video container|whole.mkv out.png"
        "1|unknown video encoder 'nosuch'|--codec nosuch whole.mkv out.mkv"
        "1|takes no --crf|--codec ffv1 --crf 10 whole.mkv out.mkv"
        "1|cannot hold ffv1|--codec ffv1 whole.mkv out.mp4"
        "2|an empty file name|--size ${W}x$H noisy.raw ''"
        "2|give it a name ending in .png, not 'x.jpg'|--compare x.jpg whole.mkv out.mkv"
        "2|--lossless and --crf contradict each other|--lossless --crf 30 whole.mkv out.mkv"
        "1|frame 99 for the picture does not exist|--compare out.png --compare-frame 99 whole.mkv out.mkv"
        "1|cut45.mkv: ends early|cut45.mkv out.mkv"
        "1|cut.avi: ends early: 21 of the 50 video frames|cut.avi out.mkv"
        "1|cut45.mkv: ends early|analyze cut45.mkv"
        "1|cut.avi: ends early|analyze cut.avi"
        "1|damaged.mkv: broken video data after frame|--strict damaged.mkv out.mkv"
        "1|joined.ts: audio stream 1 (mp2) at 1.470 s cannot be copied|--strict joined.ts out.mkv"
        "1|vyr-denoise: missing\\nname.raw: cannot open|--size ${W}x$H \$'missing\\nname.raw' out.raw"
        "1|vyr-denoise: missing\\x1b[1mname\\t.raw: cannot open|--size ${W}x$H \$'missing\\e[1mname\\t.raw' out.raw"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r status words args <<< "$c"
        rm -f err.txt
        eval "\"$tool\" $args" 2> err.txt > /dev/null
        got=$?
        check "[$args] exit status" equal "$got" "$status"
        check "[$args] one line on stderr" equal "$(wc -l < err.txt)" 1
        check "[$args] says '$words'" grep -qF -- "$words" err.txt
        for out in out.raw out.mkv out.mp4 out.png out.frob no/such/dir/out.raw; do
            check "[$args] leaves no $out" no_output_left "$out"
        done
    done
    check "the input survives 'noisy.raw noisy.raw'" equal "$(frames_in noisy.raw)" 12
    # A failed write ends the run at once, also while reading waits for input.
    mkfifo slow-input
    (cat noisy.raw; sleep 20) > slow-input &
    feeder=$!
    timeout 10 "$tool" --size ${W}x$H - - < slow-input > /dev/full 2> err.txt
    check "a failed write ends a run that waits for input" equal $? 1
    check "a failed write says so in one line" equal "$(wc -l < err.txt)" 1
    kill $feeder 2> /dev/null
    wait $feeder 2> /dev/null
    # Stopped while waiting for frames: nothing is left behind.
    waiting_run out.raw --size ${W}x$H - out.raw
    kill -TERM $pid
    wait $pid
    check "a stopped run fails" equal $? 1
    end_feeder
    check "a stopped run says so" equal "$(cat err.txt)" "vyr-denoise: interrupted"
    check "a stopped run leaves no output" no_output_left out.raw
    ;;
files)
    # What is already under an output's name is written as what it is, or
    # refused before any work; never replaced by something else.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=${W}x$H:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p small.mkv
    frames_of() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
    if [ "$(id -u)" = 0 ]; then mknod nulldev c 1 3; else ln -s /dev/null nulldev; fi
    ln -s /dev/null null.mkv
    mkfifo fifo.raw fifo.mkv
    echo old > target.raw
    ln -s target.raw link.raw
    ln -s /proc/self/fd/1 stdout.raw
    ln -s made-by-run.raw dangling.raw
    echo old > kept-mode.raw
    chmod 0640 kept-mode.raw
    long=$(printf 'n%.0s' $(seq 250)).raw
    # arguments | a check after a run that must succeed
    cases=(
        "--size ${W}x$H noisy.raw nulldev|test -c nulldev"
        "small.mkv null.mkv|test -c /dev/null -a -L null.mkv"
        "--size ${W}x$H noisy.raw fifo.raw|test -p fifo.raw -a \"\$(stat -c %s from-fifo)\" = $((12 * frame_bytes))"
        "small.mkv fifo.mkv|test -p fifo.mkv -a \"\$(frames_of from-fifo)\" = 25"
        "--size ${W}x$H noisy.raw link.raw|test -L link.raw && cmp -s target.raw noisy-out.raw"
        "--size ${W}x$H noisy.raw stdout.raw > from-stdout|test -L stdout.raw && cmp -s from-stdout noisy-out.raw"
        "--size ${W}x$H noisy.raw dangling.raw|test -L dangling.raw && cmp -s made-by-run.raw noisy-out.raw"
        "--size ${W}x$H noisy.raw kept-mode.raw|equal \"\$(stat -c %a kept-mode.raw)\" 640"
        "--size ${W}x$H noisy.raw $long|cmp -s $long noisy-out.raw"
    )
    "$tool" --size ${W}x$H noisy.raw noisy-out.raw
    for c in "${cases[@]}"; do
        IFS='|' read -r args after <<< "$c"
        rm -f from-fifo
        # A reader that gives up if the tool never opens the FIFO.
        case $args in *fifo*) timeout 20 cat "${args##* }" > from-fifo & ;; esac
        eval "\"$tool\" -q $args" 2> err.txt
        got=$?
        wait
        check "[$args] exit status" equal "$got" 0
        check "[$args] nothing on stderr" equal "$(cat err.txt)" ""
        check "[$args] $after" eval "$after"
    done
    check "no hidden files left" equal "$(find . -name '.*.vyr-*' | wc -l)" 0

    # Refused or failed before anything is replaced: the file that was there
    # keeps its bytes, and no hidden file is left.
    # Raw frames under picture names, so that only the same file is refused.
    cp noisy.raw frames.png
    ln -s frames.png in-link.png
    echo old > precious.png
    ln -s /dev/full full.png
    mkdir -m 1777 sticky
    echo old > sticky/theirs.raw
    chmod 0666 sticky/theirs.raw
    echo old > protected.raw
    chmod 0444 protected.raw
    echo old > precious.raw
    echo old > precious.mkv
    : > empty.raw
    as_nobody=
    if [ "$(id -u)" = 0 ]; then
        as_nobody="setpriv --reuid=nobody --regid=nogroup --clear-groups"
        chmod 0755 "$work" # the other user reads the input here
    fi
    # file that must keep its bytes | words stderr must hold | arguments
    cases=(
        "protected.raw|protected.raw: is write-protected|--size ${W}x$H noisy.raw protected.raw"
        "frames.png|the picture would replace the input|--size ${W}x$H --compare frames.png frames.png precious.raw"
        "frames.png|the picture would replace the input|--size ${W}x$H --compare in-link.png frames.png precious.raw"
        "precious.png|the picture would replace the output|--size ${W}x$H --compare precious.png noisy.raw precious.png"
        "precious.raw|the picture would replace the output|--size ${W}x$H --compare new.png noisy.raw new.png"
        "precious.raw|nodir/c.png: cannot create|--size ${W}x$H --compare nodir/c.png noisy.raw precious.raw"
        "precious.mkv|nodir/c.png: cannot create|--compare nodir/c.png small.mkv precious.mkv"
        "precious.mkv|full.png: cannot write (No space left|--compare full.png small.mkv precious.mkv"
        "small.mkv|small.mkv: is the input file too|- small.mkv < small.mkv"
        "frames.png|the picture would replace the input|--size ${W}x$H --compare frames.png - precious.raw < frames.png"
        "frames.png|standard output: is the input file too|--size ${W}x$H frames.png - 1<> frames.png"
        "precious.raw|standard input: has no frames|--size ${W}x$H - precious.raw < empty.raw"
        "precious.raw|empty.raw: has no frames|--size ${W}x$H empty.raw precious.raw"
    )
    # A picture named by a dangling link into a bind mount of the output's
    # folder (root only).
    mkdir real alias
    ln -s ../alias/new.png real/bound.png
    if [ "$(id -u)" = 0 ] && mount --bind real alias 2> /dev/null; then
        cases+=("noisy.raw|the picture would replace the output|--size ${W}x$H --compare real/bound.png noisy.raw real/new.png")
    else
        echo "skipped: a picture aliased to the output through a bind mount (needs root and mount)"
    fi
    # (Only where the other user can reach the work folder and run the tool:
    # a build below a private home, or a sanitizer's options file there, stops it.)
    if [ -n "$as_nobody" ] && $as_nobody test -r noisy.raw && $as_nobody "$tool" --version >/dev/null 2>&1; then
        cases+=("sticky/theirs.raw|belongs to another user in a directory with the sticky bit|--size ${W}x$H noisy.raw sticky/theirs.raw")
    fi
    for c in "${cases[@]}"; do
        IFS='|' read -r keep words args <<< "$c"
        before=$(md5sum < "$keep")
        case $args in *sticky*) runner=$as_nobody ;; *) runner= ;; esac
        eval "$runner \"$tool\" -q $args" 2> err.txt
        check "[$args] exit status" equal $? 1
        check "[$args] one line on stderr" equal "$(wc -l < err.txt)" 1
        check "[$args] says '$words'" grep -qF -- "$words" err.txt
        check "[$args] $keep unchanged" equal "$(md5sum < "$keep")" "$before"
        check "[$args] no hidden files left" equal "$(find . -name '.*.vyr-*' | wc -l)" 0
        check "[$args] new.png not made" test ! -e new.png -a ! -e real/new.png
    done
    umount alias 2> /dev/null
    check "the device is still a device" test -L full.png -a -c /dev/full

    # Stopped by any of the usual signals while waiting for frames: neither
    # the partial output nor the filter's log file is left.
    # The log is made with the GPU denoisers, so the runs ask for the GPU.
    mkdir tmp
    for sig in TERM INT HUP QUIT; do
        TMPDIR=$work/tmp waiting_run out.raw --gpu --size ${W}x$H - out.raw
        logs=$(ls tmp)
        [ "${VYR_ALLOW_GPU_SKIP:-}" = 1 ] && [ -z "$logs" ] ||
            check "SIG$sig: the run has its log file (an OpenGL context; VYR_ALLOW_GPU_SKIP=1 skips)" test -n "$logs"
        kill -$sig $pid
        wait $pid
        check "SIG$sig: the run fails" equal $? 1
        end_feeder
        check "SIG$sig: says so" equal "$(tail -n 1 err.txt)" "vyr-denoise: interrupted"
        check "SIG$sig: leaves no output" no_output_left out.raw
        check "SIG$sig: leaves no log file" equal "$(ls tmp)" ""
    done
    # Killed outright: where the file system makes files without a name (the
    # probe opens one: O_TMPFILE is O_DIRECTORY | 020000000), the temporary
    # file has none and goes with the process; elsewhere the hidden one stays,
    # as the README says.
    unnamed_files() { [ -z "$no_unnamed_files" ] && perl -MFcntl -e 'sysopen(my $f, $ARGV[0], O_DIRECTORY | 020000000 | O_RDWR, 0600) or exit 1' "$1"; }
    waiting_run out.raw --size ${W}x$H - out.raw
    check "SIGKILL: the run had made its temporary file" test -n "$temporary"
    kill -KILL $pid
    wait $pid 2> /dev/null
    end_feeder
    if unnamed_files .; then
        check "SIGKILL: the temporary file had no name ($temporary)" eval '[[ "$temporary" == "$work/#"* ]]'
        check "SIGKILL: leaves nothing" no_output_left out.raw
    else
        check "SIGKILL without unnamed files: the temporary file was hidden ($temporary)" \
            eval '[[ "$temporary" == "$work/.out.raw.vyr-"* ]]'
        check "SIGKILL without unnamed files: only the hidden file stays" \
            test -n "$(find . -maxdepth 1 -name '.out.raw.vyr-*')" -a ! -e out.raw
        rm -f .out.raw.vyr-*
    fi
    # The output's folder renamed during the run: the output is made in it,
    # under its new name, and nothing else is left.
    mkdir run-folder
    waiting_run run-folder/out.raw --size ${W}x$H - run-folder/out.raw
    mv run-folder moved-folder
    end_feeder
    wait $pid
    check "folder renamed during the run: the run succeeds" equal $? 0
    check "folder renamed during the run: the output is in it" cmp -s moved-folder/out.raw noisy-out.raw
    check "folder renamed during the run: nothing else" equal "$(ls -A moved-folder)" out.raw

    # A file that is replaced is held by one child process, with nothing else
    # of the run's open, which lets go of it when the run ends: stopped, the
    # file keeps its bytes; finished, no process holds it once it is gone.
    holders() { # FILE: processes that have it open, also once it is deleted
        find /proc/[0-9]*/fd -lname "$work/$1" -o -lname "$work/$1 (deleted)" 2> /dev/null |
            cut -d/ -f3 | sort -u
    }
    gone() { # PID: waits up to 10 s for it to end
        local i
        for i in $(seq 100); do
            kill -0 "$1" 2> /dev/null || return 0
            sleep 0.1
        done
        return 1
    }
    descriptors() { # PID: what each open descriptor leads to, pipes as "pipe"
        local fd
        for fd in /proc/$1/fd/*; do readlink "$fd"; done | sed 's/^pipe:.*/pipe/' | sort
    }
    cp noisy.raw replaced.raw
    before=$(md5sum < replaced.raw)
    waiting_run replaced.raw --size ${W}x$H - replaced.raw
    # (Until the fork is done with, the run and the child both hold it.)
    for i in $(seq 100); do
        child=$(holders replaced.raw)
        [ "$(echo $child | wc -w)" = 1 ] &&
            [ "$(descriptors $child | tr '\n' ' ')" = "$work/replaced.raw pipe " ] && break
        sleep 0.1
    done
    check "a replaced file is held by one process" equal "$(echo $child | wc -w)" 1
    check "which is the run's child" equal "$(awk '{ print $4 }' /proc/$child/stat 2>/dev/null)" "$pid"
    check "the child holds only the file and its pipe" \
        equal "$(descriptors $child | tr '\n' ' ')" "$work/replaced.raw pipe "
    check "its pipe is none of the run's streams" \
        equal "$(for fd in 0 1 2; do readlink /proc/$pid/fd/$fd; done | grep -c "$(readlink /proc/$child/fd/* | grep pipe)")" 0
    kill -INT $pid
    wait $pid
    check "stopped while replacing a file: the run fails" equal $? 1
    end_feeder
    check "stopped while replacing a file: its bytes are kept" equal "$(md5sum < replaced.raw)" "$before"
    check "stopped while replacing a file: the child ends" gone "$child"
    check "stopped while replacing a file: no hidden file left" \
        equal "$(find . -name '.replaced.raw.vyr-*' | wc -l)" 0
    "$tool" -q --size ${W}x$H noisy.raw replaced.raw
    check "a replaced file: the run succeeds" equal $? 0
    check "a replaced file: has the new bytes" cmp -s replaced.raw noisy-out.raw
    for i in $(seq 100); do
        [ -z "$(holders replaced.raw)" ] && break
        sleep 0.1
    done
    check "a replaced file: no process holds the old one" equal "$(holders replaced.raw)" ""
    ;;
video)
    # A real file with audio: same frame count, audio packets unchanged and
    # starting where they did, for both containers.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest in.mp4
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 2 -c:v libx264 -pix_fmt yuv420p -c:a flac in.mkv
    count() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1"; }
    audio_md5() { ffmpeg -nostdin -v error -i "$1" -map 0:a -c copy -f md5 -; }
    start() { ffprobe -v error -select_streams "$2" -show_entries stream=start_time -of csv=p=0 "$1"; }
    video_pts() { ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 "$1" | md5sum; }
    for pair in "in.mp4 out.mp4" "in.mkv out.mkv" "in.mp4 out.mkv"; do
        set -- $pair
        for alg in vyr big; do
            rm -f "$2"
            "$tool" -q --algorithm $alg "$1" "$2"
            check "$pair $alg: exit status" equal $? 0
            check "$pair $alg: frame count" equal "$(count "$2")" "$(count "$1")"
            check "$pair $alg: audio packets unchanged" equal "$(audio_md5 "$2")" "$(audio_md5 "$1")"
            check "$pair $alg: audio starts as before" equal "$(start "$2" a:0)" "$(start "$1" a:0)"
            if [ "${1##*.}" = "${2##*.}" ]; then
                check "$pair $alg: video timestamps unchanged" equal "$(video_pts "$2")" "$(video_pts "$1")"
            fi
        done
    done
    # The motion mode's delay: the same frames and timestamps, on a clip
    # shorter than the delay too.
    for n in 1 2; do
        ffmpeg -nostdin -v error -y -i in.mkv -frames:v $n -an -c:v libx264 -pix_fmt yuv420p first-$n.mkv
    done
    for d in 1 2 3; do
        for input in in.mkv first-1.mkv first-2.mkv; do
            rm -f out.mkv
            "$tool" -q --noise-model motion --motion-delay $d $input out.mkv
            check "motion delay $d, $input: exit status" equal $? 0
            check "motion delay $d, $input: frame count" equal "$(count out.mkv)" "$(count $input)"
            check "motion delay $d, $input: video timestamps unchanged" equal "$(video_pts out.mkv)" "$(video_pts $input)"
            if [ $input = in.mkv ]; then
                check "motion delay $d: audio packets unchanged" equal "$(audio_md5 out.mkv)" "$(audio_md5 in.mkv)"
            fi
        done
    done
    # Inputs that are read to their end with a note, or none.
    damaged_video in.mkv damaged.mkv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i testsrc=size=48x32:rate=25:duration=2 \
        -map 0 -map 1 -c:v libx264 -pix_fmt yuv420p longer-second.mkv
    # input | frames out | the line on stderr | the line analyze writes there
    damage="damaged.mkv: 2 damaged places in the video concealed or skipped (--strict stops at the first)"
    cases=(
        "damaged.mkv|$(count damaged.mkv)|vyr-denoise: $damage|vyr-denoise: $damage"
        "longer-second.mkv|25|vyr-denoise: longer-second.mkv: video stream 1 (h264) not in the output: the tool writes only the video stream it denoises|"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r input frames said analyze_said <<< "$c"
        rm -f read-out.mkv
        "$tool" -q "$input" read-out.mkv 2> err.txt
        check "$input: exit status" equal $? 0
        check "$input: frame count" equal "$(count read-out.mkv)" "$frames"
        check "$input: stderr" equal "$(cat err.txt)" "$said"
        "$tool" analyze "$input" 2> err.txt > read.csv
        check "$input: analyze exit status" equal $? 0
        check "$input: analyze lines" equal "$(tail -n +2 read.csv | wc -l)" "$frames"
        check "$input: analyze stderr" equal "$(cat err.txt)" "$analyze_said"
    done
    # Damaged timestamps of the copied streams, concealed like damaged video:
    # one audio block of a Matroska file moved back to its cluster's start,
    # and two recordings joined, whose timestamps start again.
    # `block_back SRC DST STREAMS N`: DST is SRC with the Nth packet of STREAMS
    # at its cluster's start (its 16-bit time follows the 1-byte track number
    # where ffprobe says the packet is).
    block_back() {
        local pos
        pos=$(ffprobe -v error -select_streams "$3" -show_entries packet=pos -of csv=p=0 "$1" | sed -n "$4p")
        cp "$1" "$2"
        printf '\x00\x00' | dd of="$2" bs=1 seek=$((pos + 1)) conv=notrunc status=none
    }
    block_back in.mkv bad-audio.mkv a 11
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 \
        -c:v libx264 -pix_fmt yuv420p -c:a mp2 -shortest piece.ts
    cat piece.ts piece.ts > joined.ts
    audio_packets() { ffprobe -v error -select_streams a -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$1" | head -1; }
    # input | output | the line on stderr holds
    cases=(
        "bad-audio.mkv|mended.mkv|bad-audio.mkv: 1 audio or subtitle packet with damaged timestamps mended (--strict stops at the first)"
        "bad-audio.mkv|mended.nut|bad-audio.mkv: 1 audio or subtitle packet with damaged timestamps mended (--strict stops at the first)"
        "joined.ts|mended.mkv|audio or subtitle packets with damaged timestamps mended (--strict stops at the first)"
        "joined.ts|mended.ts|audio or subtitle packets with damaged timestamps mended (--strict stops at the first)"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r input output words <<< "$c"
        rm -f "$output"
        "$tool" -q "$input" "$output" 2> err.txt
        check "$input to $output: exit status" equal $? 0
        check "$input to $output: one line on stderr" equal "$(wc -l < err.txt)" 1
        check "$input to $output: says '$words'" grep -qF -- "$words" err.txt
        check "$input to $output: every audio packet" equal "$(audio_packets "$output")" "$(audio_packets "$input")"
    done
    # Opus in Matroska and WebM: three passes keep every stream's start.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 \
        -c:v libx264 -pix_fmt yuv420p -c:a libopus opus.mkv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 -t 1 \
        -c:v libvpx -c:a libopus opus.webm
    starts() { ffprobe -v error -show_entries stream=start_time -of csv=p=0 "$1" | tr '\n' ' '; }
    for input in opus.mkv opus.webm; do
        ext=${input##*.}
        cp "$input" pass0.$ext
        for i in 1 2 3; do "$tool" -q pass$((i - 1)).$ext pass$i.$ext; done
        check "$input: three passes keep every stream's start ($(starts "$input"))" equal "$(starts pass3.$ext)" "$(starts "$input")"
    done
    # The default frame of the picture is the middle of the video actually
    # there: a longer audio stream or a frame rate that drops does not miss it.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -f lavfi -i sine=sample_rate=48000:duration=3 \
        -c:v libx264 -pix_fmt yuv420p -c:a flac long-audio.mkv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 40 -vf "setpts='if(lt(N,20),N/25,0.8+(N-20)/5)/TB'" \
        -vsync vfr -c:v libx264 -pix_fmt yuv420p slower.mkv
    # input | words on stderr (empty: nothing on stderr)
    cases=(
        "long-audio.mkv|"
        "slower.mkv|pic.png: shows frame 39, the last one"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r input words <<< "$c"
        rm -f pic.png
        "$tool" -q --compare pic.png "$input" pic-out.mkv 2> err.txt
        check "picture of $input: exit status" equal $? 0
        check "picture of $input: written" test -s pic.png
        if [ -n "$words" ]; then
            check "picture of $input: says '$words'" grep -qF -- "$words" err.txt
        else
            check "picture of $input: nothing on stderr" equal "$(cat err.txt)" ""
        fi
    done
    # The thread count changes no byte of the filtered video.
    video_md5() { ffmpeg -nostdin -v error -i "$1" -map 0:v -f md5 -; }
    for alg in vyr big; do
        "$tool" -q --lossless --algorithm $alg --threads 1 in.mp4 one-thread.mkv &&
            "$tool" -q --lossless --algorithm $alg in.mp4 all-threads.mkv
        check "$alg: --threads 1 and the default give the same frames" \
            equal "$(video_md5 all-threads.mkv)" "$(video_md5 one-thread.mkv)"
    done
    # Subtitles are copied like audio.
    printf '1\n00:00:00,200 --> 00:00:01,000\nhello\n\n2\n00:00:01,200 --> 00:00:01,800\nagain\n' > text.srt
    ffmpeg -nostdin -v error -y -i in.mkv -i text.srt -map 0 -map 1 -c copy -c:s srt subtitled.mkv
    "$tool" -q subtitled.mkv subtitled-out.mkv
    subtitles() { ffmpeg -nostdin -v error -i "$1" -map 0:s -c copy -f md5 -; }
    check "subtitle packets unchanged" equal "$(subtitles subtitled-out.mkv)" "$(subtitles subtitled.mkv)"
    # A subtitle moved back before the one it follows: mended like audio.
    block_back subtitled.mkv subtitle-back.mkv s 2
    "$tool" -q subtitle-back.mkv subtitle-back-out.mkv 2> err.txt
    check "a subtitle moved back: exit status" equal $? 0
    check "a subtitle moved back: said" equal "$(cat err.txt)" \
        "vyr-denoise: subtitle-back.mkv: 1 audio or subtitle packet with damaged timestamps mended (--strict stops at the first)"
    check "a subtitle moved back: both copied" equal "$(ffprobe -v error -select_streams s -count_packets -show_entries stream=nb_read_packets -of csv=p=0 subtitle-back-out.mkv)" 2
    check "subtitle timing unchanged" equal "$(ffprobe -v error -select_streams s -show_entries packet=pts_time,duration_time -of csv subtitled-out.mkv)" \
        "$(ffprobe -v error -select_streams s -show_entries packet=pts_time,duration_time -of csv subtitled.mkv)"
    # Phone video: the display matrix travels with the stream.
    ffmpeg -nostdin -v error -y -i in.mp4 -c copy -metadata:s:v:0 rotate=90 rotated.mp4
    "$tool" -q rotated.mp4 rotated-out.mp4
    rotation() { ffprobe -v error -select_streams v:0 -show_entries stream_side_data=rotation -of csv=p=0 "$1" | tr -d ',\n'; }
    check "rotation kept" equal "$(rotation rotated-out.mp4)" "$(rotation rotated.mp4)"
    check "the source was rotated" test -n "$(rotation rotated.mp4)"
    # A frame the filter leaves alone comes back close to the source: the
    # colour conversions both ways respect the matrix and the range.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p \
        -colorspace bt709 -color_range tv -c:v ffv1 c709.mkv
    "$tool" -q --lossless --config "ConfigManual(0, 0, 0, 0, 0)" c709.mkv o709.mkv
    check "lossless output is FFV1" equal "$(ffprobe -v error -show_entries stream=codec_name -of csv=p=0 o709.mkv)" ffv1
    check "tags kept" equal "$(ffprobe -v error -show_entries stream=color_space,color_range -of csv=p=0 o709.mkv)" "tv,bt709"
    y=$(ffmpeg -nostdin -i c709.mkv -i o709.mkv -lavfi "[0][1]psnr" -f null - 2>&1 | sed -n 's/.* y:\([0-9.]*\).*/\1/p')
    check "passes switched off give the frames back (Y $y dB)" above "${y:-0}" 50 0
    "$tool" -q --compare pic.png in.mkv out2.mkv
    check "picture: input and output side by side" equal "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 pic.png)" "320,120"
    "$tool" -q --compare split.png --compare-split --compare-frame 0 in.mkv out2.mkv
    check "split picture: the frame's size" equal "$(ffprobe -v error -show_entries stream=width,height -of csv=p=0 split.png)" "160,120"
    ;;
streams)
    # What the input holds is kept where the output can hold it, and what is
    # left out is said, one line a kind.
    count() { ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1" | head -1 | tr -d ,; }
    probe() { ffprobe -v error -show_entries "$2" -of csv=p=0 "$1" | tr '\n' ' ' | sed 's/ *$//'; }
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 \
        -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest in.mp4
    ffmpeg -nostdin -v error -y -i in.mp4 -an -c copy video-only.mp4
    # The smallest size DNxHR takes.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=256x144:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p small.mkv
    # A camera's AVI: MPEG-4 video, IMA ADPCM audio.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=22050 -t 1 \
        -c:v mpeg4 -c:a adpcm_ima_wav -shortest camera.avi
    # Odd sizes in 4:2:0, three frames each.
    for size in 719x577 1x1; do
        w=${size%x*} h=${size#*x}
        head -c $((3 * (w * h + 2 * ((w + 1) / 2) * ((h + 1) / 2)))) /dev/urandom |
            ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r 25 -i - -c:v ffv1 "odd-$size.mkv"
    done
    # A capture whose timestamps wrap 0.84 s in: they start below 0.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=sample_rate=48000 -t 4 \
        -output_ts_offset "$(awk 'BEGIN { printf "%.6f", 2^33 / 90000 - 0.84 - 1.4 }')" -c:v libx264 -pix_fmt yuv420p -c:a mp2 -shortest wrapped.ts
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -pix_fmt yuv420p10le -c:v ffv1 ten-bit.mkv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -vf setfield=tff -flags +ildct+ilme \
        -c:v libx264 -pix_fmt yuv420p interlaced.mkv
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -t 1 -pix_fmt rgba -c:v png alpha.mov
    # Chapters, a font and a second video stream.
    printf ';FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\ntitle=Two\n' > chapters.txt
    echo "font bytes" > font.ttf
    ffmpeg -nostdin -v error -y -i in.mp4 -f lavfi -i testsrc=size=48x32:rate=25:duration=2 -i chapters.txt \
        -map 0 -map 1 -map_chapters 2 -c:v libx264 -c:a copy -attach font.ttf -metadata:s:t mimetype=application/x-truetype-font rich.mkv
    font_of() { rm -f font-out.ttf; ffmpeg -nostdin -v quiet -y -dump_attachment:t:0 font-out.ttf -i "$1" -f null - ; cmp -s font.ttf font-out.ttf; }
    # input | output | more arguments | words on stderr (empty: nothing) | a check of the output
    cases=(
        "camera.avi|camera.mkv|||equal \"\$(probe camera.mkv stream=codec_name)\" 'h264 adpcm_ima_wav'"
        "in.mp4|utvideo.mkv|--codec utvideo||equal \"\$(probe utvideo.mkv stream=codec_name)\" 'utvideo aac'"
        "in.mp4|ffvhuff.mkv|--codec ffvhuff||equal \"\$(probe ffvhuff.mkv stream=codec_name)\" 'ffvhuff aac'"
        "in.mp4|huffyuv.mkv|--codec huffyuv||equal \"\$(probe huffyuv.mkv stream=codec_name)\" 'huffyuv aac'"
        "in.mp4|magicyuv.mkv|--codec magicyuv||equal \"\$(probe magicyuv.mkv stream=codec_name)\" 'magicyuv aac'"
        "small.mkv|dnxhd.mkv|--codec dnxhd||equal \"\$(probe dnxhd.mkv stream=codec_name)\" dnxhd"
        "video-only.mp4|out.ts|||equal \"\$(count out.ts)\" 50"
        "video-only.mp4|out.m2ts|||equal \"\$(count out.m2ts)\" 50"
        "video-only.mp4|out.mpg|||equal \"\$(count out.mpg)\" 50"
        "video-only.mp4|out.mxf|||equal \"\$(count out.mxf)\" 50"
        "odd-719x577.mkv|odd-719.mkv||719x577 does not divide into yuv420p's chroma; written as yuv444p|equal \"\$(probe odd-719.mkv stream=width,height,pix_fmt)\" 719,577,yuv444p"
        "odd-1x1.mkv|odd-1.mkv||1x1 does not divide into yuv420p's chroma; written as yuv444p|equal \"\$(count odd-1.mkv)\" 3"
        "in.mp4|raw.yuv||in.mp4: audio stream 1 (aac) not in the output: the rawvideo container holds video only|equal \"\$(stat -c %s raw.yuv)\" $((160 * 120 * 3 / 2 * 50))"
        "wrapped.ts|wrapped.mp4|||equal \"\$(count wrapped.mp4)\" 100"
        "wrapped.ts|wrapped.mp4|||equal \"\$(probe wrapped.mp4 stream=start_time)\" '0.010000 0.000000'"
        "ten-bit.mkv|ten-bit-out.mkv||ten-bit.mkv: processed at 8 bits a channel (it has 10)|equal \"\$(count ten-bit-out.mkv)\" 25"
        "interlaced.mkv|interlaced-out.mkv|||equal \"\$(probe interlaced-out.mkv stream=field_order)\" \"\$(probe interlaced.mkv stream=field_order)\""
        "interlaced.mkv|interlaced-out.mkv|||test \"\$(probe interlaced.mkv stream=field_order)\" != progressive"
        "alpha.mov|alpha-out.mkv||alpha.mov: its alpha channel is not kept|equal \"\$(count alpha-out.mkv)\" 25"
        "rich.mkv|rich-out.mkv||rich.mkv: video stream 2 (h264) not in the output|equal \"\$(probe rich-out.mkv chapter=start_time:chapter_tags=title)\" '0.000000,One 1.000000,Two'"
        "rich.mkv|rich-out.mkv||rich.mkv: video stream 2 (h264) not in the output|font_of rich-out.mkv"
        "rich.mkv|rich-out.mp4||rich.mkv: attachment stream 3 (ttf) not in the output: the mp4 container holds no attachments|equal \"\$(probe rich-out.mp4 chapter=start_time:chapter_tags=title)\" '0.000000,One 1.000000,Two'"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r input output more words after <<< "$c"
        rm -f "$output"
        "$tool" -q $more "$input" "$output" 2> err.txt
        check "[$more $input $output] exit status" equal $? 0
        if [ -n "$words" ]; then
            check "[$more $input $output] says '$words'" grep -qF -- "$words" err.txt
        else
            check "[$more $input $output] nothing on stderr" equal "$(cat err.txt)" ""
        fi
        check "[$more $input $output] $after" eval "$after"
    done
    # Refused before any work, naming the stream and a container that holds it.
    ffmpeg -nostdin -v error -y -f lavfi -i color=red:size=64x64 -frames:v 1 cover.png
    ffmpeg -nostdin -v error -y -f lavfi -i sine=duration=1 -i cover.png -map 0 -map 1 \
        -c:a libmp3lame -c:v png -disposition:v attached_pic song.mp3
    # expected status | words stderr must hold | arguments
    cases=(
        "1|song.mp3: has no video stream, only cover art|song.mp3 out.mkv"
        "1|out.mp4: the mp4 container cannot hold the audio stream 1 (adpcm_ima_wav)|camera.avi out.mp4"
        "1|; choose another extension, e.g. .mkv|camera.avi out.mp4"
        "1|out.mkv: --lossless: the mpeg4 encoder is not lossless|--lossless --codec mpeg4 in.mp4 out.mkv"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r status words args <<< "$c"
        "$tool" $args 2> err.txt
        check "[$args] exit status" equal $? "$status"
        check "[$args] one line on stderr" equal "$(wc -l < err.txt)" 1
        check "[$args] says '$words'" grep -qF -- "$words" err.txt
        check "[$args] leaves no output" no_output_left "${args##* }"
    done
    # Frames wider than any GPU texture: the CPU serves, as --gpu promises.
    head -c $((20000 * 4 * 2)) /dev/urandom > wide.raw
    for alg in vyr big; do
        "$tool" --gpu --algorithm $alg --size 20000x1 wide.raw wide-gpu.raw 2> err.txt
        check "$alg --gpu at 20000x1: exit status" equal $? 0
        check "$alg --gpu at 20000x1: the CPU served, said so" grep -qE "the CPU one serves" err.txt
        "$tool" --algorithm $alg --size 20000x1 wide.raw wide-cpu.raw
        check "$alg --gpu at 20000x1: the CPU's output" cmp -s wide-gpu.raw wide-cpu.raw
    done
    ;;
config)
    # The settings options, as the editor would save the result.
    cases=(
        "ConfigAutoModel(0, 0, 50, 0, 1)|"
        "ConfigAuto(0, 0, 50, 0)|--noise-model luma"
        "ConfigAutoModel(0, 0, 70, 0, 1)|--strength 70"
        "ConfigManual(0, 0, 168, 8, 30)|--preset 3"
        "ConfigManual(0, 0, 168, 8, 30)|--preset 'Medium noise, Vyr'"
        "ConfigManual(0, 0, 248, 22, 30)|--preset 'High noise Vyr'"
        "ConfigManual(0, 0, 84, 3, 30)|--preset 'low NOISE vyr'"
        "ConfigAuto(0, 0, 50, 30)|--preset 0"
        "ConfigManual(0, 0, 168, 8, 0)|--config 'ConfigManual(0, 0, 168, 8, 0)'"
        "ConfigAuto(2, 0, 70, 15)|--config 'ConfigAuto(2,0,70,15)'"
        "ConfigManual(0, 0, 0, 20, 0)|--config 'ConfigManual(0,0,0,20,0)'"
        "ConfigManual(0, 0, 40, 0, 0)|--temporal 10 --spatial 0"
        "ConfigManual(2, 0, 12, 56, 0)|--algorithm medium --bilateral-spatial 12 --bilateral-photometric 56"
        "ConfigAuto(3, 0, 80, 45)|--strength 80 --period 45 --careful --algorithm big"
        "ConfigManual(1, 0, 17, 81, 10)|--period 10 --careful --algorithm small --preset 7"
        "ConfigAuto(0, 0, 50, 30)|--config 'ConfigAuto(0,0,50,0)' --careful"
        "ConfigManual(0, 0, 200, 20, 0)|--preset 3 --temporal 50 --spatial 20 --config 'ConfigManual(0,0,4,4,0)'"
        "ConfigManual(0, 0, 168, 8, 30)|--config 'VirtualDub.video.filters.instance[0].ConfigManual(0, 0, 168, 8, 30);'"
        "ConfigAuto(1, 0, 50, 0)|--config ' VirtualDub.video.filters.instance[2].ConfigAuto(1,0,50,0); '"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r want args <<< "$c"
        got=$(eval "\"$tool\" $args --print-config" 2>/dev/null)
        check "[$args]" equal "$got" "$want"
    done
    # The GPU is used only where it can be; either way the command says what was granted.
    got=$("$tool" --noise-model luma --gpu --print-config 2> gpu-note.txt)
    if [ -s gpu-note.txt ]; then
        check "--gpu without a GPU path: CPU" equal "$got" "ConfigAuto(0, 0, 50, 0)"
        check "--gpu without a GPU path: said so" grep -q "GPU path not available for the temporal+spatial denoiser; the CPU one serves" gpu-note.txt
        # On a test machine no GL context is a failure, unless skipping the GPU is asked for.
        [ "${VYR_ALLOW_GPU_SKIP:-}" = 1 ] ||
            check "--gpu: no GPU path; an OpenGL context needs EGL on Mesa's surfaceless platform (libegl1, libegl-mesa0, libgl1-mesa-dri; VYR_ALLOW_GPU_SKIP=1 skips instead)" false
    else
        check "--gpu with a GPU path" equal "$got" "ConfigAuto(0, 1, 50, 0)"
    fi
    # The default full noise model has no GPU version: the CPU serves, and says so.
    got=$("$tool" --gpu --print-config 2> gpu-note.txt)
    check "--gpu with the default noise model: the full model" grep -q "^ConfigAutoModel(0, [01], 50, 0, 1)$" <<< "$got"
    check "--gpu with the default noise model: the CPU serves, said so" grep -q "the per-plane denoiser of --noise-model full has no GPU version; the CPU one serves" gpu-note.txt
    # What has no effect, and output that could not be written, is said.
    # exit status | words stderr must hold | arguments
    cases=(
        "0|--period is not in the printed command|--period 45 --print-config"
        "0|--codec and --crf have no effect on --print-config|--codec libx264 --crf 20 --print-config"
        "0|--gpu and --lossless have no effect on analyze|analyze --gpu --lossless --size ${W}x$H noisy.raw"
        "0|have no effect without --compare|--compare-frame 3 --size ${W}x$H noisy.raw out.raw"
        "1|standard output: cannot write (No space left|--help > /dev/full"
        "1|standard output: cannot write (Bad file descriptor)|--version >&-"
        "1|standard output: cannot write (No space left|--print-config > /dev/full"
        "1|standard output: cannot write (Broken pipe)|analyze --size ${W}x$H - < /dev/zero | head -1"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r status words args <<< "$c"
        # A tool that never notices its reader is gone is stopped after 30 s.
        eval "timeout 30 \"$tool\" $args; got=\${PIPESTATUS[0]}" 2> err.txt > /dev/null
        check "[$args] exit status" equal "$got" "$status"
        check "[$args] one line on stderr" equal "$(wc -l < err.txt)" 1
        check "[$args] says '$words'" grep -qF -- "$words" err.txt
    done
    "$tool" --config "ConfigAuto($(head -c 131000 /dev/zero | tr '\0' 1))" --print-config 2> err.txt
    check "a long argument: refused" equal $? 2
    check "a long argument: quoted short" test "$(wc -c < err.txt)" -lt 300
    # Where the address space allows the tool to start at all (not under
    # the sanitizers), a frame too big for it names the input.
    truncate -s $((8000 * 8000 * 4)) big.raw
    if (ulimit -v 400000 && "$tool" --version > /dev/null 2>&1); then
        (ulimit -v 400000 && exec "$tool" --size 8000x8000 big.raw out.raw) 2> err.txt
        check "out of memory: exit status" equal $? 1
        check "out of memory: names the input" equal "$(cat err.txt)" "vyr-denoise: big.raw: out of memory"
    fi
    "$tool" --print-config noisy.raw out.raw 2> err.txt
    check "--print-config with files is refused" equal $? 1
    check "--help documents every option" bash -c "\"$tool\" --help > help.txt && for o in --size --preset --config --algorithm --gpu --careful --strength --temporal --spatial --bilateral-spatial --bilateral-photometric --period --print-config --codec --crf --lossless --compare --compare-frame --compare-split --threads --strict --noise-model --motion-delay --quiet --verbose; do grep -q -- \"\$o\" help.txt || { echo \"missing \$o\"; exit 1; }; done"
    ;;
analyze)
    "$make_sample" frames --size ${W}x$H --frames 20 --cut 10 --sigma 6 > cut.raw
    "$make_sample" frames --clean --size ${W}x$H --frames 20 --cut 10 > cut-clean.raw
    "$tool" analyze --size ${W}x$H cut.raw > noisy.csv
    check "exit status" equal $? 0
    "$tool" analyze --size ${W}x$H cut-clean.raw > clean.csv
    check "header" equal "$(head -1 noisy.csv)" "frame,noise,cut"
    check "a line per frame" equal "$(tail -n +2 noisy.csv | wc -l)" 20
    check "frame indices" equal "$(tail -n +2 noisy.csv | cut -d, -f1 | tr '\n' ' ')" "$(seq 0 19 | tr '\n' ' ')"
    check "the cut at frame 10 and only there" equal "$(awk -F, 'NR > 1 && $3 == 1 { print $1 }' noisy.csv)" 10
    mean() { awk -F, 'NR > 1 { s += $2 } END { print s / (NR - 1) }' "$1"; }
    check "noise measured above the clean scene's" above "$(mean noisy.csv)" "$(mean clean.csv)" 2
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgr0 -s ${W}x$H -r 25 -i cut.raw -c:v ffv1 cut.mkv
    "$tool" analyze cut.mkv > video.csv
    check "a video file too" equal "$(tail -n +2 video.csv | wc -l)" 20
    check "the video's cut" equal "$(awk -F, 'NR > 1 && $3 == 1 { print $1 }' video.csv)" 10
    "$tool" analyze --noise-model full --size ${W}x$H cut.raw > model.csv
    "$tool" analyze --noise-model full --size ${W}x$H cut-clean.raw > model-clean.csv
    check "--noise-model full: today's columns first" equal "$(head -1 model.csv | cut -d, -f1-6)" "frame,noise,cut,y,cb,cr"
    check "--noise-model full: 36 columns on every line" equal "$(awk -F, '{ print NF }' model.csv | sort -u)" 36
    check "--noise-model full: same noise column" equal "$(cut -d, -f1-3 model.csv)" "$(cat noisy.csv)"
    column_mean() { awk -F, -v c="$2" 'NR > 1 { s += $c } END { print s / (NR - 1) }' "$1"; }
    check "--noise-model full: luma noise seen" above "$(column_mean model.csv 4)" "$(column_mean model-clean.csv 4)" 2
    check "--noise-model full: chroma noise seen" above "$(column_mean model.csv 5)" "$(column_mean model-clean.csv 5)" 2
    # --summary: the whole input in lines of its own; the median level is the
    # lines' median, and the setting the luma model's for it.
    "$tool" analyze --summary --size ${W}x$H cut.raw > summary.txt
    check "--summary: exit status" equal $? 0
    check "--summary: the frames" grep -qx "frames  *20" summary.txt
    check "--summary: the cut" grep -qx "cuts  *1: at frame 10" summary.txt
    level=$(tail -n +2 noisy.csv | cut -d, -f2 | sort -g | sed -n 11p)
    check "--summary: the median level" grep -q "^noise, luma level  *$(printf %.3f "$level") (median" summary.txt
    check "--summary: each plane" grep -qE "^noise per plane  *y [0-9.]+, cb [0-9.]+, cr [0-9.]+" summary.txt
    setting=$(sed -n 's/^automatic mode  *\(ConfigManual([^)]*)\).*/\1/p' summary.txt)
    check "--summary: a setting" grep -q "^ConfigManual(0, 0, [0-9]*, [0-9]*, 0)$" <<< "$setting"
    check "--summary: a setting that reads back" equal "$("$tool" --config "$setting" --print-config)" "$setting"
    ;;
threads)
    # Every stage's threads at work together, as the thread sanitizer build
    # runs it: the decoder's threads report damage while the writer copies
    # audio packets and the conversions and x264 run on threads of their own.
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=frequency=440:sample_rate=48000 \
        -t 2 -c:v libx264 -pix_fmt yuv420p -c:a aac in.mkv
    damaged_video in.mkv damaged.mkv
    damage="vyr-denoise: damaged.mkv: 2 damaged places in the video concealed or skipped (--strict stops at the first)"
    for run in 1 2 3; do
        for out in out.mkv out.mp4; do
            rm -f "$out"
            "$tool" -q damaged.mkv "$out" 2> err.txt
            check "run $run, $out: exit status" equal $? 0
            check "run $run, $out: stderr" equal "$(cat err.txt)" "$damage"
            check "run $run, $out: audio copied" equal \
                "$(ffprobe -v error -select_streams a -count_packets -show_entries stream=nb_read_packets -of csv=p=0 "$out")" \
                "$(ffprobe -v error -select_streams a -count_packets -show_entries stream=nb_read_packets -of csv=p=0 in.mkv)"
        done
    done
    ;;
memory)
    # Peak resident memory of 1920x1080 runs (the kernel's high-water mark,
    # polled until the tool exits). With fixed thread counts it varies by a
    # few MB from run to run; the limits leave a margin of about a quarter.
    peak_kb() { # a command; prints its VmHWM in KB
        local hwm=0 h pid
        "$@" > /dev/null &
        pid=$!
        while [ -r "/proc/$pid/status" ]; do
            h=$(awk '/^VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null)
            [ -n "$h" ] && [ "$h" -gt "$hwm" ] && hwm=$h
            grep -q '^State:.*Z' "/proc/$pid/status" 2>/dev/null && break
            sleep 0.01
        done
        wait "$pid" || return 1
        echo "$hwm"
    }
    below_mb() { [ -n "$1" ] && [ "$1" -lt $(($2 * 1024)) ] || { echo "  peak ${1:-?} KB is not below $2 MB" >&2; return 1; }; }
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "testsrc2=size=1920x1080:rate=30:duration=1,noise=alls=10:allf=t" \
        -f lavfi -i "sine=frequency=440:duration=1" \
        -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -shortest hd.mp4
    ffmpeg -nostdin -v error -y -i hd.mp4 -f rawvideo -pix_fmt bgra hd.raw
    # The CPU filter (no GL context) and the pipeline's frames: about 110 MB.
    check "raw 1080p frames below 200 MB" below_mb "$(peak_kb "$tool" --quiet --size 1920x1080 hd.raw hd-out.raw)" 200
    # x264 on frame threads, as FFmpeg runs it on the same job.
    ffmpeg_kb=$(peak_kb ffmpeg -nostdin -v error -y -i hd.mp4 -vf hqdn3d -c:v libx264 -crf 16 ffmpeg-out.mp4)
    check "1080p to .mp4 below FFmpeg's own peak (${ffmpeg_kb:-?} KB)" below_mb \
        "$(peak_kb "$tool" --quiet hd.mp4 hd-out.mp4)" $((${ffmpeg_kb:-0} / 1024))
    check "the .mp4 has every frame" equal \
        "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 hd-out.mp4)" 30
    ;;
module)
    # FFmpeg's libraries are in the video module beside the tool, loaded only
    # by a run that needs them: the tool alone runs raw frames, and a run that
    # needs the module fails in one line and leaves nothing behind, also with
    # a working module in the current directory and on the library path.
    check "the tool itself does not link FFmpeg's libraries" eval "! readelf -d \"\$tool\" | grep -q 'NEEDED.*libav'"
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=${W}x$H:rate=25 -t 1 -c:v libx264 -pix_fmt yuv420p small.mkv
    "$tool" --size ${W}x$H noisy.raw expected.raw
    mkdir alone lib
    cp "$tool" alone/vyr-denoise
    cp "$(dirname "$tool")/vyr-denoise-video.so" lib/
    cp lib/vyr-denoise-video.so .
    alone=(env LD_LIBRARY_PATH="$work/lib" alone/vyr-denoise)
    "${alone[@]}" --size ${W}x$H noisy.raw alone.raw 2> err.txt
    check "without the module: a raw run succeeds" equal $? 0
    check "without the module: the raw run's bytes" cmp -s alone.raw expected.raw
    check "without the module: nothing on stderr" equal "$(cat err.txt)" ""
    "${alone[@]}" --help > /dev/null
    check "without the module: --help" equal $? 0
    # Modules that the tool cannot use: a text file, a shared library without
    # the entry point, one made for another version of the interface.
    mkdir text no-entry stale
    echo "not a module" > text/vyr-denoise-video.so
    cp "$(ldd "$tool" | awk '$1 ~ /^libm\.so/ { print $3 }')" no-entry/vyr-denoise-video.so
    cp "$stale_module" stale/vyr-denoise-video.so
    for dir in text no-entry stale; do cp "$tool" $dir/vyr-denoise; done
    # module's folder | what the run needed | why | arguments (OUT is always out.*)
    cases=(
        "alone|read video files|cannot open shared object file|small.mkv out.mkv"
        "alone|read video files|cannot open shared object file|analyze small.mkv"
        "alone|write the picture|cannot open shared object file|--size ${W}x$H --compare out.png noisy.raw out.raw"
        "text|read video files|file too short|small.mkv out.mkv"
        "no-entry|read video files|undefined symbol: vyrDenoiseVideoFiles|small.mkv out.mkv"
        "stale|read video files|made for another version of vyr-denoise|small.mkv out.mkv"
    )
    for c in "${cases[@]}"; do
        IFS='|' read -r dir need why args <<< "$c"
        eval "env LD_LIBRARY_PATH=\"$work/lib\" $dir/vyr-denoise $args" 2> err.txt > /dev/null
        check "[$dir: $args] exit status" equal $? 1
        check "[$dir: $args] one line on stderr" equal "$(wc -l < err.txt)" 1
        check "[$dir: $args] says why" grep -qF "vyr-denoise: cannot $need: $work/$dir/vyr-denoise-video.so: " err.txt
        check "[$dir: $args] says '$why'" grep -qF "$why" err.txt
        for out in out.raw out.mkv out.png; do
            check "[$dir: $args] leaves no $out" no_output_left "$out"
        done
    done
    # The module is looked for beside the program a link leads to.
    ln -s "$tool" alone/linked-tool
    alone/linked-tool -q small.mkv linked.mkv
    check "through a symbolic link: the video run succeeds" equal $? 0
    check "through a symbolic link: the output has every frame" equal \
        "$(ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of csv=p=0 linked.mkv)" 25
    ;;
*)
    echo "unknown group $group" >&2
    exit 2
    ;;
esac

checks_done "$group"
