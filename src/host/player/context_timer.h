#pragma once
// One timeout on a GLib main context, on the thread that runs that context: scheduled afresh
// (replacing what was scheduled), or cancelled. What it runs may schedule it again.

#include <glib.h>

#include <functional>
#include <utility>

class ContextTimer {
 public:
  explicit ContextTimer(GMainContext* context) : context_(context) {}
  ContextTimer(const ContextTimer&) = delete;
  ContextTimer& operator=(const ContextTimer&) = delete;
  ~ContextTimer() { Cancel(); }

  // `fire` runs after `milliseconds`; while it returns true, again as long after.
  void Start(guint milliseconds, std::function<bool()> fire) {
    Cancel();
    fire_ = std::move(fire);
    source_ = g_timeout_source_new(milliseconds);
    g_source_set_callback(source_, &ContextTimer::OnTimeout, this, nullptr);
    g_source_attach(source_, context_);
  }
  // Once, after `milliseconds`.
  void Once(guint milliseconds, std::function<void()> fire) {
    Start(milliseconds, [fire = std::move(fire)] {
      fire();
      return false;
    });
  }
  void Cancel() {
    if (source_ == nullptr) return;
    g_source_destroy(source_);
    g_source_unref(source_);
    source_ = nullptr;
  }
  bool Pending() const { return source_ != nullptr; }

 private:
  static gboolean OnTimeout(gpointer self) {
    auto& timer = *static_cast<ContextTimer*>(self);
    GSource* firing = timer.source_;
    // Kept alive across the call, which may start the timer anew or cancel it.
    const std::function<bool()> fire = timer.fire_;
    const bool again = fire();
    if (again && timer.source_ == firing) return G_SOURCE_CONTINUE;
    if (timer.source_ == firing) {  // not replaced: done with
      g_source_unref(firing);
      timer.source_ = nullptr;
    }
    return G_SOURCE_REMOVE;
  }

  GMainContext* context_;
  GSource* source_ = nullptr;
  std::function<bool()> fire_;
};
