// libjxl's thread-pool runner for one encode or decode: its workers split the frame's groups, never the result.
#pragma once

#include <jxl/decode.h>
#include <jxl/encode.h>
#include <jxl/thread_parallel_runner.h>

#include <cstddef>
#include <memory>

namespace mirelo::native::jxl {

struct RunnerDeleter {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};
using RunnerPtr = std::unique_ptr<void, RunnerDeleter>;

// Gives the encoder `threads` workers (0: one per core, as libjxl counts them; 1: the caller's thread
// alone, no runner). libjxl writes the same bytes whatever the count. The runner must outlive the
// encoder's work; false when it cannot be made or attached.
inline bool useThreads(JxlEncoder* encoder, std::size_t threads, RunnerPtr& runner) {
    if (threads == 0) threads = JxlThreadParallelRunnerDefaultNumWorkerThreads();
    if (threads <= 1) return true;
    runner.reset(JxlThreadParallelRunnerCreate(nullptr, threads));
    return runner && JxlEncoderSetParallelRunner(encoder, JxlThreadParallelRunner, runner.get()) == JXL_ENC_SUCCESS;
}

// The same for a decoder (one worker per core); libjxl decodes to the same pixels whatever the count.
inline bool useThreads(JxlDecoder* decoder, RunnerPtr& runner) {
    const std::size_t threads = JxlThreadParallelRunnerDefaultNumWorkerThreads();
    if (threads <= 1) return true;
    runner.reset(JxlThreadParallelRunnerCreate(nullptr, threads));
    return runner && JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, runner.get()) == JXL_DEC_SUCCESS;
}

}  // namespace mirelo::native::jxl
