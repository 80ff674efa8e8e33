#pragma once
// Running code on the thread of a GLib main context: once, as soon as it turns (CallOnContext),
// or after a while (ContextTimer).
//
// One timeout on a GLib main context, on the thread that runs that context: scheduled afresh
// (replacing what was scheduled), or cancelled. What it runs may schedule it again.

#include <glib.h>

#include <functional>
#include <utility>

// Runs `call` on the thread that runs `context`, after what was asked of it before. Any thread.
inline void CallOnContext(GMainContext* context, std::function<void()> call) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(call)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  g_source_attach(source, context);
  g_source_unref(source);
}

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
