#pragma once

#include <cstddef>
#include <string_view>

// Whole text lines to standard error or standard output.
//
// A thread that runs an event loop gathers its lines and writes each stream's
// batch with one write(2) per turn of its loop, before the loop waits again
// (one batch for both streams when they are the same open file).
// A batch holds whole lines and at most kMaxBatch bytes (PIPE_BUF), so that
// batches of different threads never interleave, not even in a pipe; lines of
// one thread keep their order. Every other thread writes each line at once.
namespace logging {

inline constexpr std::size_t kMaxBatch = 4096;

// Writes `line` (whole, with its line feed) to `fd`: at once, or with the
// calling thread's next batch when it gathers lines.
void WriteLine(int fd, std::string_view line);

// From now on the calling thread gathers its lines. `wake(arg)` is called on
// this thread by the first line after each flush; the loop must then call
// FlushLines before it waits again.
void GatherLines(void (*wake)(void*), void* arg);
// Writes what the calling thread has gathered.
void FlushLines();
// Flushes, and the calling thread writes its lines at once again.
void StopGathering();

}  // namespace logging
