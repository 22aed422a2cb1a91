#!/usr/bin/env bash
# The frei0r plug-in inside its hosts, one group per CTest test:
#   frei0r_test.sh PLUGIN TOOL SAMPLE_GENERATOR GROUP
# The plug-in's output through FFmpeg's frei0r filter, melt and GStreamer is
# compared with vyr-denoise's on the same raw BGRA frames. VYR_PRELOAD, when
# set, is preloaded into the hosts (the sanitizer runtime for an instrumented
# plug-in in uninstrumented programs).
set -u

plugin=$1
tool=$2
make_sample=$3
group=$4

export FREI0R_PATH
FREI0R_PATH=$(cd "$(dirname "$plugin")" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/checks.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/vyr-frei0r-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

W=96
H=64
N=40
frame_bytes=$((W * H * 4))
psnr() { "$make_sample" psnr --size ${W}x$H "$1" "$2"; }
host() { LD_PRELOAD=${VYR_PRELOAD:-} "$@"; }
# The filter through FFmpeg on raw frames: IN OUT [FILTER PARAMETERS]
ffmpeg_filter() {
    local filter=frei0r=vyr_denoiser
    [ -n "${3:-}" ] && filter+=":$3"
    host ffmpeg -nostdin -hide_banner -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -r 25 \
        -i "$1" -vf "$filter" -f rawvideo -pix_fmt bgra -y "$2"
}
# Frames FIRST..FIRST+COUNT-1 of a raw file.
slice() { tail -c +$(($2 * frame_bytes + 1)) "$1" | head -c $(($3 * frame_bytes)) > "$4"; }
# The blue, green and red bytes of raw frames, three bytes a pixel.
colours() {
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -i "$1" \
        -f rawvideo -pix_fmt bgr24 -y "$2"
}
# Blue, green and red of every pixel equal (the fourth byte is the host's).
same_colours() {
    colours "$1" a.bgr && colours "$2" b.bgr && [ -s a.bgr ] && cmp -s a.bgr b.bgr ||
        { echo "  $1 and $2 differ" >&2; return 1; }
}
# The fourth bytes of raw BGRA frames (of SIZE, default WxH), one a pixel.
alphas() {
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s "${3:-${W}x$H}" -i "$1" \
        -vf alphaextract -f rawvideo -pix_fmt gray -y "$2"
}
# The noisy frames with an alpha that varies over the picture and in time.
alpha_frames() {
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgr0 -s ${W}x$H -i noisy.raw \
        -vf "format=bgra,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(7*X+3*Y+N,256)'" \
        -f rawvideo -pix_fmt bgra -y "$1"
}
# Whether HOST_RUN (a host's run of the filter: IN OUT) gives the alpha back.
alpha_kept() {
    alpha_frames alpha-in.raw && "$1" alpha-in.raw alpha-out.raw &&
        alphas alpha-in.raw in.gray && alphas alpha-out.raw out.gray && cmp -s in.gray out.gray
}
# Lines of FILE that match PATTERN.
count_lines() { grep -c -- "$2" "$1"; }
# Every frame twice: what the bilateral filter sees here, the current frame
# standing in for the next.
doubled() {
    : > "$2"
    for ((k = 0; k < $(stat -c %s "$1") / frame_bytes; ++k)); do
        slice "$1" $k 1 one.raw && cat one.raw one.raw >> "$2"
    done
}
# Every other frame, from the first.
even_frames() {
    : > "$2"
    for ((k = 0; k < $(stat -c %s "$1") / frame_bytes; k += 2)); do
        slice "$1" $k 1 one.raw && cat one.raw >> "$2"
    done
}

"$make_sample" frames --size ${W}x$H --frames $N --cut 24 --sigma 8 > noisy.raw
"$make_sample" frames --clean --size ${W}x$H --frames $N --cut 24 > clean.raw

case $group in
ffmpeg)
    # Lines "FILTER PARAMETERS => vyr-denoise options" on stdin; the tool runs
    # on TOOL_INPUT and its output goes through KEEP (a frame filter) first.
    compare_table() { # TOOL_INPUT KEEP
        local line params opts
        while read -r line; do
            params=${line%%=>*}
            params=${params% }
            read -ra opts <<< "${line#*=>}"
            ffmpeg_filter noisy.raw plugin.raw "$params"
            check "'$params': ffmpeg exit status" equal $? 0
            "$tool" -q --size ${W}x$H "${opts[@]}" "$1" tool-all.raw 2> /dev/null
            "$2" tool-all.raw tool.raw
            check "'$params': the frames of vyr-denoise ${opts[*]} on $1" \
                same_colours plugin.raw tool.raw
        done
    }
    # Parameters go in the order of the plug-in's table:
    # config|preset|algorithm|automatic|strength|temporal|spatial|...
    compare_table noisy.raw cp <<'TABLE'
=> --noise-model luma
'ConfigAuto(0, 0, 50, 30)' => --config ConfigAuto(0,0,50,30)
'ConfigAuto(0, 0, 90, 7)' => --config ConfigAuto(0,0,90,7)
'ConfigManual(0, 0, 168, 8, 30)' => --config ConfigManual(0,0,168,8,30)
'ConfigManual(0, 0, 0, 20, 0)' => --config ConfigManual(0,0,0,20,0)
'ConfigManual(0, 0, 60, 0, 10)' => --config ConfigManual(0,0,60,0,10)
|0.5 => --preset 3
|0|0|n|0.5|0.42|0.08 => --temporal 42 --spatial 8
|0|0|y|0.8|0.125|0.2|0.2|0.7|y|0.03344481605351171 => --strength 80 --careful --period 11 --noise-model luma
'ConfigAutoModel(0, 0, 50, 30, 1)' => --config ConfigAutoModel(0,0,50,30,1)
'ConfigAutoMotion(0, 0, 50, 30, 2)' => --config ConfigAutoMotion(0,0,50,30)
|0|0|y|0.5|0.125|0.2|0.2|0.7|n|0.097|y =>
|0|0|y|0.5|0.125|0.2|0.2|0.7|n|0.097|n|y => --noise-model luma --gpu
|0|0|n|0.5|0.42|0.08|0.2|0.7|y|0.097|n|y => --temporal 42 --spatial 8 --careful --gpu
TABLE
    # The bilateral filter: vyr-denoise on every frame given twice, with the
    # measurements every other frame as often.
    doubled noisy.raw noisy2.raw
    compare_table noisy2.raw even_frames <<'TABLE'
'ConfigAuto(1, 0, 50, 0)' => --config ConfigAuto(1,0,50,0) --period 60
'ConfigManual(3, 0, 17, 81, 30)' => --config ConfigManual(3,0,17,81,60)
'ConfigAuto(2, 0, 70, 5)' => --config ConfigAuto(2,0,70,10)
|0|1|y|0.5|0.125|0.2|0.2|0.7|n|0.097|n|y => --algorithm big --gpu --period 60
TABLE
    check "denoises" above "$(psnr clean.raw plugin.raw)" "$(psnr clean.raw noisy.raw)" 2

    # A clip that FFmpeg converts for the filter: its frames reach the filter
    # without a time, in order.
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -r 25 -i noisy.raw \
        -c:v ffv1 -pix_fmt bgr0 -y noisy.mkv
    host ffmpeg -nostdin -loglevel error -i noisy.mkv -vf frei0r=vyr_denoiser -f rawvideo \
        -pix_fmt bgra -y converted.raw
    "$tool" -q --size ${W}x$H --noise-model luma noisy.raw tool.raw 2> /dev/null
    check "a converted clip: the frames of vyr-denoise" same_colours converted.raw tool.raw

    # The host's alpha comes back as it went in: an alpha that varies over
    # the picture, and an opaque clip that stays opaque in a PNG.
    check "the host's alpha, pixel by pixel" alpha_kept ffmpeg_filter
    host ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgr0 -s ${W}x$H -r 25 \
        -i alpha-in.raw -vf frei0r=vyr_denoiser -f rawvideo -pix_fmt bgra -y opaque-out.raw
    check "alpha leaves the colours alone" same_colours alpha-out.raw opaque-out.raw
    host ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgr0 -s ${W}x$H -r 25 -i noisy.raw \
        -vf frei0r=vyr_denoiser -frames:v 3 -y picture-%d.png
    check "PNG pictures: ffmpeg exit status" equal $? 0
    head -c $((W * H)) /dev/zero | tr '\0' '\377' > opaque.gray
    for k in 1 2 3; do
        ffmpeg -nostdin -loglevel error -i picture-$k.png -vf alphaextract -f rawvideo \
            -pix_fmt gray -y picture.gray
        check "PNG picture $k is opaque" cmp -s picture.gray opaque.gray
    done

    # FFmpeg hands over rows padded to its alignment; frei0r has no pitch, so
    # a width that is not a multiple of 16 arrives broken. Padded to one and
    # cropped back, the frames are vyr-denoise's on the padded frames.
    W2=90
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -i noisy.raw \
        -vf crop=$W2:$H:0:0 -f rawvideo -pix_fmt bgra -y narrow.raw
    host ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W2}x$H -r 25 -i narrow.raw \
        -vf "pad=ceil(iw/16)*16:ih,frei0r=vyr_denoiser,crop=$W2:ih:0:0" \
        -f rawvideo -pix_fmt bgra -y narrow-plugin.raw
    check "width $W2 padded: ffmpeg exit status" equal $? 0
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W2}x$H -i narrow.raw \
        -vf "pad=ceil(iw/16)*16:ih" -f rawvideo -pix_fmt bgra -y padded.raw
    "$tool" -q --size 96x$H --noise-model luma padded.raw padded-tool.raw 2> /dev/null
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s 96x$H -i padded-tool.raw \
        -vf crop=$W2:$H:0:0 -f rawvideo -pix_fmt bgr24 -y narrow-tool.bgr
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W2}x$H -i narrow-plugin.raw \
        -f rawvideo -pix_fmt bgr24 -y narrow-plugin.bgr
    check "width $W2 padded to 96 and cropped: vyr-denoise's frames" \
        cmp -s narrow-plugin.bgr narrow-tool.bgr
    host ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W2}x$H -r 25 -i narrow.raw \
        -vf frei0r=vyr_denoiser -f rawvideo -pix_fmt bgr24 -y narrow-broken.bgr
    check "width $W2 without the pad is broken in FFmpeg (as the README says)" \
        eval '! cmp -s narrow-broken.bgr narrow-tool.bgr'
    ;;
bad)
    # Out-of-range values are clamped, NaN and malformed commands refused:
    # the run goes on as with the values named.
    ffmpeg_filter noisy.raw default.raw ""
    while read -r line; do
        bad=${line%%=>*}
        bad=${bad% }
        good=${line#*=> }
        ffmpeg_filter noisy.raw bad.raw "$bad"
        check "'$bad': ffmpeg exit status" equal $? 0
        if [ "$good" = default ]; then cp default.raw good.raw; else ffmpeg_filter noisy.raw good.raw "$good"; fi
        check "'$bad' as '$good'" cmp -s bad.raw good.raw
    done <<'TABLE'
'ConfigAuto(0, 0)' => default
'ConfigAuto(0, 0, 50, 99999999999)' => default
'rm -rf /; ConfigAuto(0, 0, 50, 0)' => default
|nan => default
|0|nan|n|nan|-inf => |0|0|n|0.5|0
|0|-7|n|1e300|3|-1 => |0|0|n|1|1|0
|9|0.2 => |1|0.2
TABLE
    # A config text that sets nothing is said once on stderr, however many
    # frames; the run has the defaults.
    ffmpeg_filter noisy.raw bad.raw "'ConfigAuto(0, 0, 50)'" 2> said.txt
    check "a bad config: one line on stderr" equal "$(count_lines said.txt 'vyr_denoiser: the config parameter "ConfigAuto(0, 0, 50)" is neither')" 1
    check "a bad config: nothing else on stderr" equal "$(wc -l < said.txt)" 1
    check "a bad config: the defaults' frames" cmp -s bad.raw default.raw
    ffmpeg_filter noisy.raw good.raw "'High noise Vyr'" 2> said.txt
    check "a preset's name: nothing on stderr" equal "$(wc -c < said.txt)" 0
    "$tool" -q --size ${W}x$H --preset 4 noisy.raw tool.raw 2> /dev/null
    check "a preset's name: the frames of vyr-denoise --preset 4" same_colours good.raw tool.raw
    # Stored unchanged, as the editor stores them: values no dialog gives.
    for command in "ConfigAuto(0, 0, -50, -2147483648)" "ConfigManual(0, 0, 2147483647, -1, 1)"; do
        ffmpeg_filter noisy.raw bad.raw "'$command'"
        check "'$command': ffmpeg exit status" equal $? 0
        "$tool" -q --size ${W}x$H --config "$command" noisy.raw tool.raw 2> /dev/null
        check "'$command': the frames of vyr-denoise" same_colours bad.raw tool.raw
    done
    # The GPU asked for where no GL context can be made: the CPU's frames.
    VYR_PRELOAD=${VYR_PRELOAD:-} __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent/vendor.json \
        ffmpeg_filter noisy.raw bad.raw "|0|0|y|0.5|0.125|0.2|0.2|0.7|n|0.097|n|y"
    check "no GL context: ffmpeg exit status" equal $? 0
    check "no GL context: the CPU's frames" cmp -s bad.raw default.raw
    ffmpeg_filter noisy.raw bad.raw "'ConfigAuto(7, 0, 50, -1)'"
    check "algorithm 7: ffmpeg exit status" equal $? 0
    check "algorithm 7: every frame" equal "$(stat -c %s bad.raw)" "$(stat -c %s noisy.raw)"
    ;;
melt)
    # A lossless clip of the raw frames, rendered by melt back to raw frames;
    # real_time -1: one rendering thread that never drops a late frame.
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -r 25 -i noisy.raw \
        -c:v ffv1 -pix_fmt bgr0 -y noisy.mkv
    to_raw() { ffmpeg -nostdin -loglevel error -i "$1" -f rawvideo -pix_fmt bgra -y "$2"; }
    render() { # OUT.raw, then melt's arguments before the consumer
        local out=$1
        shift
        host melt -quiet "$@" -consumer avformat:"${out%.raw}.mkv" \
            vcodec=ffv1 pix_fmt=bgr0 real_time=-1 \
            > /dev/null 2>&1 && to_raw "${out%.raw}.mkv" "$out"
    }
    render plain.raw noisy.mkv
    check "melt's path alone is lossless" same_colours plain.raw noisy.raw
    render melted.raw noisy.mkv -filter frei0r.vyr_denoiser
    check "melt: exit status" equal $? 0
    check "melt: cleaner" above "$(psnr clean.raw melted.raw)" "$(psnr clean.raw noisy.raw)" 2
    "$tool" -q --size ${W}x$H --noise-model luma noisy.raw tool.raw 2> /dev/null
    check "melt: the frames of vyr-denoise" same_colours melted.raw tool.raw

    # Over a red background in a composite transition, as an editor's tracks
    # are composited: the filtered clip covers it (its alpha is the clip's).
    {
        echo "<mlt><profile width=\"$W\" height=\"$H\" frame_rate_num=\"25\" frame_rate_den=\"1\""
        echo ' progressive="1" sample_aspect_num="1" sample_aspect_den="1" colorspace="601"/>'
        echo "<producer id=\"red\"><property name=\"mlt_service\">color</property>"
        echo "<property name=\"resource\">0xff0000ff</property><property name=\"length\">$N</property></producer>"
        echo '<producer id="clip"><property name="resource">noisy.mkv</property>'
        echo '<filter><property name="mlt_service">frei0r.vyr_denoiser</property></filter></producer>'
        echo "<playlist id=\"back\"><entry producer=\"red\" in=\"0\" out=\"$((N - 1))\"/></playlist>"
        echo "<playlist id=\"top\"><entry producer=\"clip\" in=\"0\" out=\"$((N - 1))\"/></playlist>"
        echo '<tractor><multitrack><track producer="back"/><track producer="top"/></multitrack>'
        echo '<transition><property name="mlt_service">composite</property>'
        echo '<property name="a_track">0</property><property name="b_track">1</property>'
        echo '<property name="always_active">1</property></transition></tractor></mlt>'
    } > composite.mlt
    render composited.raw composite.mlt
    check "composite: rendered" equal $? 0
    # The transition works in YUV 4:2:2: near, not equal; the red background
    # alone is about 6 dB from the clip.
    check "composite: the filtered clip, not the background" \
        above "$(psnr melted.raw composited.raw)" 25 0

    # A keyframed strength goes on with the run as it changes: as clean as
    # the strength it starts from (restarting at each step lost 1.7 dB here).
    render steady.raw noisy.mkv -filter frei0r.vyr_denoiser automatic=0 temporal=0.6
    render keyframed.raw noisy.mkv -filter frei0r.vyr_denoiser automatic=0 \
        "temporal=0=0.6;$((N - 1))=0.7"
    check "a keyframed strength: rendered" equal $? 0
    check "a keyframed strength: the run goes on" \
        above "$(psnr clean.raw keyframed.raw)" "$(psnr clean.raw steady.raw)" -0.3

    # A config text that sets nothing: said once, whatever the frames; the
    # defaults' frames.
    host melt -quiet noisy.mkv -filter frei0r.vyr_denoiser "config=ConfigAuto(0, 0" \
        -consumer avformat:badconfig.mkv vcodec=ffv1 pix_fmt=bgr0 real_time=-1 \
        > /dev/null 2> said.txt && to_raw badconfig.mkv badconfig.raw
    check "melt, a bad config: one line on stderr" \
        equal "$(count_lines said.txt 'vyr_denoiser: the config parameter')" 1
    check "melt, a bad config: the defaults' frames" cmp -s badconfig.raw melted.raw

    # A playlist of the clip's second half, then its first: each half is the
    # output of a fresh run from its first frame.
    playlist() { # FILE, then in:out pairs of the clip
        local file=$1
        shift
        {
            echo '<mlt><producer id="clip"><property name="resource">noisy.mkv</property>'
            echo "<filter><property name=\"mlt_service\">frei0r.vyr_denoiser</property>"
            echo "<property name=\"config\">$command</property></filter></producer>"
            echo '<playlist id="main">'
            for range in "$@"; do
                echo "<entry producer=\"clip\" in=\"${range%:*}\" out=\"${range#*:}\"/>"
            done
            echo '</playlist></mlt>'
        } > "$file"
    }
    half=$((N / 2))
    for command in "" "ConfigManual(0, 0, 168, 8, 30)" "ConfigAuto(3, 0, 50, 0)"; do
        playlist seek.mlt $half:$((N - 1)) 0:$((half - 1))
        playlist first.mlt 0:$((half - 1))
        playlist second.mlt $half:$((N - 1))
        render seek.raw seek.mlt && render first.raw first.mlt && render second.raw second.mlt
        check "'$command': playlists rendered" equal $? 0
        cat second.raw first.raw > fresh.raw
        check "'$command': after the seek, the frames of fresh runs" cmp -s seek.raw fresh.raw
        slice melted.raw $half $half continued.raw
        [ -n "$command" ] || check "the second half alone is not what the whole clip gives there" \
            eval '! cmp -s second.raw continued.raw'
    done

    # Rendering threads, each with its own instance and some of the frames,
    # and slices of each frame on one instance: each frame is a frame of a run
    # started at it or before it on the frames in between, each slice what a
    # run on it alone gives.
    : > slices-alone.raw
    for ((k = 0; k < N; ++k)); do
        slice noisy.raw $k $((N - k)) from.raw
        "$tool" -q --size ${W}x$H --noise-model luma from.raw from-$k.raw 2> /dev/null && colours from-$k.raw from-$k.bgr
        slice noisy.raw $k 1 one.raw
        for ((s = 0; s < 4; ++s)); do
            tail -c +$((s * frame_bytes / 4 + 1)) one.raw | head -c $((frame_bytes / 4)) > part.raw
            "$tool" -q --size ${W}x$((H / 4)) --noise-model luma part.raw out.raw 2> /dev/null &&
                cat out.raw >> slices-alone.raw
        done
    done
    runs_give() { # OUT FIRST: from frame FIRST on, frame k of OUT is frame k - j of from-j.raw for some j <= k
        local pixels=$((W * H * 3)) k j found
        colours "$1" out.bgr || return 1
        [ "$(stat -c %s out.bgr)" -eq $((N * pixels)) ] || { echo "  not $N frames" >&2; return 1; }
        for ((k = $2; k < N; ++k)); do
            found=0
            for ((j = k; j >= 0 && !found; --j)); do
                cmp -s -n $pixels -i $((k * pixels)):$(((k - j) * pixels)) out.bgr from-$j.bgr &&
                    found=1
            done
            [ $found = 1 ] || { echo "  frame $k from no run" >&2; return 1; }
        done
    }
    host melt -quiet noisy.mkv -filter frei0r.vyr_denoiser -consumer avformat:parallel.mkv \
        vcodec=ffv1 pix_fmt=bgr0 real_time=-3 > /dev/null 2> said.txt && to_raw parallel.mkv parallel.raw
    check "parallel rendering: exit status" equal $? 0
    check "parallel rendering: said once on stderr" \
        equal "$(count_lines said.txt 'vyr_denoiser: the host hands the frames out')" 1
    # Until two calls one frame apart are seen, the frame step is not known: a
    # thread's second frame that comes before the other threads' first ones
    # may be taken for the next frame (see the README). From the second round
    # of the three threads on, the step is known.
    check "parallel rendering: each frame from a run on the frames before it" runs_give parallel.raw 6
    check "a run from the first frame is vyr-denoise's" cmp -s from-0.raw tool.raw
    host melt -quiet noisy.mkv -filter frei0r.vyr_denoiser threads=4 -consumer avformat:sliced.mkv \
        vcodec=ffv1 pix_fmt=bgr0 real_time=-1 > /dev/null 2>&1 && to_raw sliced.mkv sliced.raw
    check "slices: exit status" equal $? 0
    check "slices: each slice as alone" same_colours sliced.raw slices-alone.raw
    # On the GPU, each rendering thread's instance takes the one shared context
    # in turn.
    host melt -quiet noisy.mkv -filter frei0r.vyr_denoiser gpu=1 -consumer avformat:gpu.mkv \
        vcodec=ffv1 pix_fmt=bgr0 real_time=-3 > /dev/null 2>&1 && to_raw gpu.mkv gpu.raw
    check "parallel rendering on the GPU: exit status" equal $? 0
    check "parallel rendering on the GPU: every frame" \
        equal "$(stat -c %s gpu.raw 2> /dev/null)" "$(stat -c %s noisy.raw)"
    check "parallel rendering on the GPU: cleaner" \
        above "$(psnr clean.raw gpu.raw)" "$(psnr clean.raw noisy.raw)" 1
    ;;
gstreamer)
    # GStreamer's frei0r elements, on raw frames: the tool's frames, the
    # host's alpha kept.
    export GST_REGISTRY=$work/gst-registry.bin
    gst_filter() { # IN OUT [PROPERTY=VALUE...]
        local in=$1 out=$2
        shift 2
        host gst-launch-1.0 -q filesrc location="$in" blocksize=$frame_bytes ! \
            rawvideoparse width=$W height=$H format=bgra framerate=25/1 ! \
            frei0r-filter-vyr-denoiser "$@" ! filesink location="$out"
    }
    gst_filter noisy.raw gst.raw
    check "gstreamer: exit status" equal $? 0
    "$tool" -q --size ${W}x$H --noise-model luma noisy.raw tool.raw 2> /dev/null
    check "gstreamer: the frames of vyr-denoise" same_colours gst.raw tool.raw
    gst_filter noisy.raw gst-preset.raw "config=High noise, Vyr"
    "$tool" -q --size ${W}x$H --preset 4 noisy.raw tool.raw 2> /dev/null
    check "gstreamer, a preset by name: the frames of vyr-denoise --preset 4" \
        same_colours gst-preset.raw tool.raw
    check "gstreamer: the host's alpha, pixel by pixel" alpha_kept gst_filter
    ;;
editors)
    # The description files of Kdenlive and Shotcut: against the files
    # Kdenlive ships and the plug-in's own parameters and presets; then a
    # project as Kdenlive saves one with them, rendered by melt.
    descriptions=$here/../../src/frei0r/hosts
    kdenlive=$descriptions/kdenlive/frei0r_vyr_denoiser.xml
    checker=$here/check_descriptions.py
    melt -query filter=frei0r.vyr_denoiser 2> /dev/null |
        sed -n 's/^    title: //p' > names.txt
    "$tool" --help | sed -n 's/^ \{21\}[0-7]  //p' > presets.txt
    check "the plug-in's parameters and presets listed" \
        equal "$(wc -l < names.txt) $(wc -l < presets.txt)" "14 8"
    python3 "$checker" check /usr/share/kdenlive/effects "$kdenlive" \
        "$descriptions/shotcut/vyr_denoiser" names.txt presets.txt
    check "the description files" equal $? 0
    /usr/lib/qt5/bin/qmllint "$descriptions"/shotcut/vyr_denoiser/*.qml
    check "Shotcut's files are QML" equal $? 0
    # Shotcut's panel in Qt's QML test runner, beside stand-ins for Shotcut's
    # own controls and filter object.
    mkdir -p panel/runtime && chmod 700 panel/runtime
    cp -r "$here"/shotcut/* "$descriptions"/shotcut/vyr_denoiser/ui.qml panel/
    QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software XDG_RUNTIME_DIR=$work/panel/runtime \
        /usr/lib/qt5/bin/qmltestrunner -import panel -input panel/tst_vyr_denoiser_ui.qml \
        > panel.log 2>&1
    status=$?
    [ $status = 0 ] || cat panel.log >&2
    check "Shotcut's panel: what it writes and shows" equal $status 0
    # A shipped file's name and parameters the plug-in lacks are found.
    sed 's/name="careful"/name="carefull"/; s/type="bool" name="gpu"/type="checkbox" name="gpu"/' \
        "$kdenlive" > broken.xml
    python3 "$checker" check /usr/share/kdenlive/effects broken.xml \
        "$descriptions/shotcut/vyr_denoiser" names.txt presets.txt 2> broken.txt
    check "a broken description is found" equal "$(grep -c -e carefull -e checkbox broken.txt)" 3

    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -r 25 -i noisy.raw \
        -c:v ffv1 -pix_fmt bgr0 -y noisy.mkv
    to_raw() { ffmpeg -nostdin -loglevel error -i "$1" -f rawvideo -pix_fmt bgra -y "$2"; }
    while read -r line; do
        choices=${line%%=>*}
        read -ra opts <<< "${line#*=>}"
        # PARAMETER=LABEL pairs, ~ for the spaces of a label.
        read -ra pairs <<< "$choices"
        python3 "$checker" project "$kdenlive" noisy.mkv project.mlt "${pairs[@]//\~/ }"
        host melt -quiet project.mlt -consumer avformat:project.mkv vcodec=ffv1 pix_fmt=bgr0 \
            real_time=-1 > /dev/null 2>&1 && to_raw project.mkv project.raw
        check "project '$choices': rendered" equal $? 0
        "$tool" -q --size ${W}x$H "${opts[@]}" noisy.raw tool.raw 2> /dev/null
        check "project '$choices': the frames of vyr-denoise ${opts[*]}" same_colours project.raw tool.raw
    done <<'TABLE'
=> --noise-model luma
preset=High~noise~Vyr => --preset 4
noise_model=Per~colour~plane~(full~model) period=Every~10~frames => --noise-model full --period 10
algorithm=Temporal+spatial~denoiser preset=Medium~noise~Vyr => --preset 3
TABLE
    ;;
install | package)
    # The install in a new root: cmake --install of the build (VYR_BUILD_DIR),
    # or its Debian package (cpack) unpacked there as dpkg would install it.
    # The tool with its video module, the plug-in, the editors' files, the
    # manual page; the tool and the plug-in run from there.
    root=$work/root
    if [ "$group" = install ]; then
        cmake --install "$VYR_BUILD_DIR" --prefix "$root" > install.log 2>&1
        check "cmake --install" equal $? 0
    else
        (cd "$work" && cpack --config "$VYR_BUILD_DIR/CPackConfig.cmake" -B "$work/package") > cpack.log 2>&1
        rc=$?
        check "cpack: a package" equal $rc 0
        [ $rc = 0 ] || tail -n 20 cpack.log >&2
        deb=$(ls "$work"/package/vyr-denoiser_*_amd64.deb 2> /dev/null)
        dpkg-deb -x "$deb" "$work/unpacked"
        check "dpkg-deb: unpacked" equal $? 0
        root=$work/unpacked/usr
        check "the package's libraries are its dependencies" \
            eval "dpkg-deb -f '$deb' Depends | grep -q 'libavformat.*libegl1.*libopengl0'"
    fi
    for file in bin/vyr-denoise lib/vyr-denoise/vyr-denoise-video.so lib/frei0r-1/vyr_denoiser.so \
        share/kdenlive/effects/frei0r_vyr_denoiser.xml share/shotcut/qml/filters/vyr_denoiser/ui.qml \
        share/shotcut/qml/filters/vyr_denoiser/meta.qml share/man/man1/vyr-denoise.1 \
        share/doc/vyr-denoiser/README.md; do
        check "installed: $file" test -s "$root/$file"
    done
    check "the manual page has the options" grep -q -- '--noise-model' "$root/share/man/man1/vyr-denoise.1"
    ffmpeg -nostdin -loglevel error -f rawvideo -pix_fmt bgra -s ${W}x$H -r 25 -i noisy.raw \
        -c:v ffv1 -pix_fmt bgr0 -y noisy.mkv
    (cd / && "$root/bin/vyr-denoise" -q --noise-model luma --lossless "$work/noisy.mkv" "$work/out.mkv")
    check "the installed tool on a video file" equal $? 0
    ffmpeg -nostdin -loglevel error -i out.mkv -f rawvideo -pix_fmt bgra -y out.raw
    FREI0R_PATH=$root/lib/frei0r-1 ffmpeg_filter noisy.raw plugin.raw
    check "the installed plug-in: the installed tool's frames" same_colours plugin.raw out.raw
    ;;
*)
    echo "unknown group $group" >&2
    exit 2
    ;;
esac

checks_done "$group"
