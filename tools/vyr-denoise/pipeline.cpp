#include "pipeline.h"

#include "commands.h"
#include "compare_picture.h"
#include "frame_buffer.h"
#include "frame_stream.h"
#include "progress.h"
#include "tool_error.h"
#include "video_files.h"

#include "filter/filter_instance.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <exception>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {

// Frames in flight: the reader fills up to two ahead of the filter, which
// holds the current input and, for the results owed at the end of a delayed
// run, the one before; the writer encodes one while the filter fills the next.
constexpr int kInputFrames = 4;
constexpr int kOutputFrames = 3;

struct Slot {
    Slot(int width, int height) : frame(width, height) {}

    FrameBuffer frame;
    FrameInfo info;
    bool hasFrame = false; // input: a frame was read; output: a frame to write
    bool last = false;     // the end of the run
    // Packets of the other streams to write before this slot's frame.
    std::vector<std::unique_ptr<CopiedPacket>> packets;
};

// What all stages share: the first failure, and the stop it causes.
class Stop {
public:
    bool requested() const { return stopped_.load() || interrupted; }
    void fail(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!error_)
            error_ = error;
        stopped_ = true;
        pipelineStopped = 1;
    }
    void rethrow()
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::atomic<bool> stopped_{false};
    std::mutex mutex_;
    std::exception_ptr error_;
};

// Wakes a thread out of a blocking read or write: the handler does nothing,
// and without SA_RESTART the call returns.
constexpr int kWakeSignal = SIGUSR1;

void onWake(int) {}

void installWakeSignal()
{
    struct sigaction action = {};
    action.sa_handler = onWake;
    sigemptyset(&action.sa_mask);
    sigaction(kWakeSignal, &action, nullptr);
}

// A queue of slots; its length is bounded by the slots that exist. pop waits
// for a slot or a stop, looking at the stop (and the signal flag) now and
// then.
class Queue {
public:
    explicit Queue(const Stop& stop) : stop_(stop) {}
    void push(Slot* slot)
    {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            slots_.push_back(slot);
        }
        ready_.notify_one();
    }
    // nullptr once the run stops.
    Slot* pop()
    {
        std::unique_lock<std::mutex> hold(mutex_);
        while (slots_.empty()) {
            if (stop_.requested())
                return nullptr;
            ready_.wait_for(hold, std::chrono::milliseconds(50));
        }
        if (stop_.requested())
            return nullptr;
        Slot* slot = slots_.front();
        slots_.pop_front();
        return slot;
    }

private:
    const Stop& stop_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Slot*> slots_;
};

// A stage's thread. Once the run stops, joining wakes it from a blocking
// read or write of a pipe until it has ended.
class Stage {
public:
    template <typename F> Stage(Stop& stop, F body) : stop_(stop)
    {
        thread_ = std::thread([this, body] {
            try {
                body();
            } catch (...) {
                stop_.fail(std::current_exception());
            }
            done_ = true;
        });
    }
    ~Stage() { join(); }
    void join()
    {
        if (!thread_.joinable())
            return;
        while (!done_.load()) {
            if (stop_.requested())
                pthread_kill(thread_.native_handle(), kWakeSignal);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        thread_.join();
    }

private:
    Stop& stop_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

void takePackets(VideoSource* video, Slot& slot)
{
    if (!video)
        return;
    while (std::unique_ptr<CopiedPacket> p = video->takePacket())
        slot.packets.push_back(std::move(p));
}

} // namespace

int64_t runPipeline(const PipelineJob& job)
{
    installWakeSignal();
    pipelineStopped = 0;
    FrameSource& source = job.source;
    const int width = source.width(), height = source.height();
    FilterInstance& instance = job.instance;

    std::vector<std::unique_ptr<Slot>> slots;
    Stop stop;
    Queue freeInputs(stop), inputs(stop), freeOutputs(stop), outputs(stop);
    for (int i = 0; i < kInputFrames; ++i) {
        slots.push_back(std::make_unique<Slot>(width, height));
        freeInputs.push(slots.back().get());
    }
    for (int i = 0; i < kOutputFrames; ++i) {
        slots.push_back(std::make_unique<Slot>(width, height));
        freeOutputs.push(slots.back().get());
    }
    auto pair = [&](Slot& in, Slot& out) {
        return FramePair{{in.frame.data(), width, height, in.frame.pitch()},
                         {out.frame.data(), width, height, out.frame.pitch()}};
    };
    // The frames a result comes after its source (the bilateral filter's
    // one, the motion denoiser's delay); the last ones come at the end.
    const int64_t delay = std::max(instance.outputDelay(), 0);

    bool started = false;
    struct End {
        FilterInstance& instance;
        const bool& started;
        ~End()
        {
            if (started)
                instance.end();
        }
    } end{instance, started};

    int64_t count = 0;
    {
        // The first frames are read while the run is set up (start only
        // looks at the frames' sizes); a failed start stops the reader.
        Stage reader(stop, [&] {
            for (;;) {
                Slot* slot = freeInputs.pop();
                if (!slot)
                    return;
                slot->hasFrame = source.read(slot->frame.data(), slot->frame.pitch(), slot->info);
                takePackets(job.video, *slot);
                slot->last = !slot->hasFrame;
                inputs.push(slot);
                if (slot->last)
                    return;
            }
        });
        try {
            job.start(pair(*slots[0], *slots[kInputFrames]));
            started = true;
        } catch (...) {
            stop.fail(std::current_exception());
        }
        Stage writer(stop, [&] {
            for (;;) {
                Slot* slot = outputs.pop();
                if (!slot)
                    return;
                for (std::unique_ptr<CopiedPacket>& p : slot->packets)
                    job.writer->copyPacket(*p);
                slot->packets.clear();
                if (slot->hasFrame)
                    job.sink.write(slot->frame.data(), slot->frame.pitch(), slot->info);
                const bool last = slot->last;
                freeOutputs.push(slot);
                if (last)
                    return;
            }
        });

        try {
            Slot* previous = nullptr; // the last input, the source of the end's results
            // The inputs whose results are still owed, oldest first.
            std::deque<FrameInfo> owed;
            auto capture = [&](Slot& out) {
                if (out.hasFrame && job.compare && job.compare->wants(out.info.index))
                    job.compare->captureOutput(out.info.index, out.frame.data(),
                                               out.frame.pitch());
            };
            for (bool running = true; running;) {
                Slot* in = inputs.pop();
                if (!in)
                    break;
                if (in->hasFrame) {
                    Slot* out = freeOutputs.pop();
                    if (!out)
                        break;
                    out->packets.swap(in->packets);
                    out->last = false;
                    out->hasFrame = false;
                    if (job.compare && job.compare->wants(in->info.index))
                        job.compare->captureInput(in->info.index, in->frame.data(),
                                                  in->frame.pitch());
                    instance.runFrame(pair(*in, *out));
                    owed.push_back(in->info);
                    if (static_cast<int64_t>(owed.size()) > delay) {
                        out->hasFrame = true;
                        out->info = owed.front();
                        owed.pop_front();
                    }
                    ++count;
                    job.progress.update(count);
                    capture(*out);
                    outputs.push(out);
                } else {
                    // The end: the results still owed, the packets after the
                    // last frame before the first of them; the last one (or
                    // a slot without a frame) ends the run.
                    const size_t results = owed.size();
                    for (size_t i = 0; i == 0 || i < results; ++i) {
                        Slot* out = freeOutputs.pop();
                        if (!out) {
                            running = false;
                            break;
                        }
                        if (i == 0)
                            out->packets.swap(in->packets);
                        out->last = i + 1 >= results;
                        out->hasFrame = false;
                        if (results > 0) {
                            instance.runEndFrame(pair(*previous, *out));
                            out->hasFrame = true;
                            out->info = owed.front();
                            owed.pop_front();
                        }
                        capture(*out);
                        outputs.push(out);
                    }
                    running = false;
                }
                if (previous)
                    freeInputs.push(previous);
                previous = in;
            }
        } catch (...) {
            stop.fail(std::current_exception());
        }
        // The writer finishes what it was given, unless the run stops.
        writer.join();
        reader.join();
    }
    if (interrupted)
        throw ToolError("interrupted");
    stop.rethrow();
    return count;
}
