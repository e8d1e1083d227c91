/*
 * Asks the PulseAudio server, over a short-lived connection of its own, how long this process's
 * playback streams take to be heard. The query turns a private main loop on the calling thread: it
 * waits for the context to become ready, requests the list of sink inputs once, and goes on until
 * the list ends or the deadline passes. The callback runs inside that loop's dispatch, so the
 * Query on the stack needs no lock.
 */
#include "platform/audio/pulse_latency.h"

#include <pulse/pulseaudio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace zolu {
namespace {

struct Query {
  long pid;
  int64_t worst = -1;
  bool done = false;
};

void OnSinkInput(pa_context*, const pa_sink_input_info* info, int eol, void* user) {
  Query* q = static_cast<Query*>(user);
  // Nonzero after the last stream and, as a negative value, on failure; either ends the wait, with
  // worst still -1 if no stream matched.
  if (eol) {
    q->done = true;
    return;
  }
  if (!info || !info->proplist) return;
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (!pid || std::strtol(pid, nullptr, 10) != q->pid) return;
  int64_t us = static_cast<int64_t>(info->buffer_usec + info->sink_usec);
  if (us > q->worst) q->worst = us;
}

}  // namespace

int64_t PulsePlaybackLatencyUs(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  pa_mainloop* loop = pa_mainloop_new();
  if (!loop) return -1;
  pa_context* context = pa_context_new(pa_mainloop_get_api(loop), "Zolu Phone latency");
  Query q;
  q.pid = static_cast<long>(getpid());
  pa_operation* op = nullptr;
  if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    while (!q.done) {
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
      if (left <= 0) break;
      pa_context_state_t state = pa_context_get_state(context);
      if (!PA_CONTEXT_IS_GOOD(state)) break;
      if (state == PA_CONTEXT_READY && !op) {
        op = pa_context_get_sink_input_info_list(context, OnSinkInput, &q);
        if (!op) break;
      }
      // Iterates with a bound, so that a server that stops answering costs
      // no more than the timeout.
      if (pa_mainloop_prepare(loop, static_cast<int>(left)) < 0 || pa_mainloop_poll(loop) < 0 ||
          pa_mainloop_dispatch(loop) < 0)
        break;
    }
  }
  if (op) {
    if (!q.done) pa_operation_cancel(op);
    pa_operation_unref(op);
  }
  if (context) {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
  pa_mainloop_free(loop);
  // A list cut short by the deadline counts as no answer, even if a matching stream was already
  // seen.
  return q.done ? q.worst : -1;
}

}  // namespace zolu
