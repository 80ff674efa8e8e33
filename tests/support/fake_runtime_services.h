#pragma once
// A host that records what the handlers asked of it. Safe to call from several threads; a step
// holds the lock throughout, as the real host's UI thread does. Like the real host, it lets the
// newest extraction own the list: a worker's list and message writes are dropped, and its fetch
// for the list comes back empty, once the list was cleared after the worker started.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/runtime_services.h"
#include "host/text/song_address_uri.h"
#include "host/text/url_encoding.h"

struct ShownMessageBox {
  Text message;
  MessageBoxButtons buttons;
  Text title;
};

class FakeRuntimeServices : public RuntimeServices {
 public:
  enum class Workers { RunInline, RunOnThreads, Hold };

  ~FakeRuntimeServices() override { JoinWorkers(); }

  // Test setup
  Workers workers = Workers::RunInline;
  bool worker_start_fails = false;
  std::map<Text, Text> http_answers;  // address -> body; unknown addresses fail
  // Runs inside a fetch, before it answers, as if on the UI thread meanwhile.
  std::function<void(const Text&)> on_http;
  std::function<void()> on_box;              // runs while a message box is up
  std::deque<MessageBoxAnswer> box_answers;  // default No / Ok
  bool clipboard_works = true;
  int selected_row = -1;
  PlayMode play_mode = PlayMode::Single;
  PlaybackState player_state = PlaybackState::Stopped;
  Text qq_box;
  SaveResult save_result = SaveResult::Saved;
  // The list as the user sorted and filtered it: every row in the order shown (empty: the
  // list's own order), and the rows the filter hides.
  std::vector<int> order;
  std::set<int> hidden;

  // What happened
  std::vector<SongRow> rows;
  std::vector<Text> messages;
  std::vector<ShownMessageBox> message_boxes;
  std::vector<Text> http_requests;
  std::vector<Text> player_urls;
  int player_row = -1;   // as PlayerRow() gives it
  PlayOrder play_order;  // as Order() gives it; seed its generator for a shuffle of your own
  // The rows the list marks as queued, in the order queued.
  std::vector<int> queue_marks;
  // What PrepareRow() last named: the row (-1: none, as the real host drops it) and the address.
  int prepared_row = -1;
  Text prepared_address;
  // The list's playing mark: its row (-1: none) and whether it says playing or paused.
  int marked_row = -1;
  PlaybackState marked_state = PlaybackState::Stopped;
  // The previous and next buttons, as last enabled.
  bool previous_enabled = false;
  bool next_enabled = false;
  std::vector<Text> clipboard;
  // Each address as it reached the desktop: a page's bytes escaped as they are, a song's address
  // as a browser asks for it.
  std::vector<std::string> desktop_opens;
  int menu_popups = 0;
  std::vector<std::string> saved_files;  // what was handed to be saved, whatever came of it
  std::vector<Text> suggested_names;
  int workers_started = 0;
  std::vector<std::function<void()>> held_workers;

  void AddRow(SongRow row) { rows.push_back(std::move(row)); }
  void RunHeldWorkers() {
    auto held = std::move(held_workers);
    held_workers.clear();
    for (auto& routine : held) routine();
  }
  void JoinWorkers() {
    for (auto& thread : threads_) thread.join();
    threads_.clear();
  }
  Text LastMessage() {
    const std::lock_guard lock(mutex_);
    return messages.empty() ? Text() : messages.back();
  }

  int SelectedRow() override {
    const std::lock_guard lock(mutex_);
    return selected_row;
  }
  void SelectRow(int row) override {
    const std::lock_guard lock(mutex_);
    if (Exists(row) && !Superseded()) selected_row = row;
  }
  PlayMode ChosenPlayMode() override {
    const std::lock_guard lock(mutex_);
    return play_mode;
  }
  PlayOrder& Order() override { return play_order; }
  void MarkQueuedRows(const std::vector<int>& rows) override {
    const std::lock_guard lock(mutex_);
    queue_marks = rows;
  }
  Text ReadCell(int row, SongColumn column) override {
    const std::lock_guard lock(mutex_);
    return Exists(row) ? rows[static_cast<size_t>(row)][column] : Text();
  }
  void SetCell(int row, SongColumn column, Text value) override {
    const std::lock_guard lock(mutex_);
    if (Exists(row) && !Superseded()) rows[static_cast<size_t>(row)][column] = std::move(value);
  }
  void AppendRows(std::vector<SongRow> appended) override {
    const std::lock_guard lock(mutex_);
    if (Superseded()) return;
    for (SongRow& row : appended) rows.push_back(std::move(row));
  }
  int RowCount() override {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(rows.size());
  }
  int ShownNeighbour(int row, int step) override {
    const std::lock_guard lock(mutex_);
    const std::vector<int> all = ListOrder();
    const auto at = std::find(all.begin(), all.end(), row);
    // From no row: before the first, so that stepping forward finds the first shown row.
    int position = at == all.end() ? (step > 0 ? -1 : 0) : static_cast<int>(at - all.begin());
    for (position += step; position >= 0 && position < static_cast<int>(all.size());
         position += step) {
      if (hidden.count(all[static_cast<size_t>(position)]) == 0) {
        return all[static_cast<size_t>(position)];
      }
    }
    return -1;
  }
  std::vector<int> ShownRows() override {
    const std::lock_guard lock(mutex_);
    std::vector<int> shown;
    for (const int row : ListOrder()) {
      if (hidden.count(row) == 0) shown.push_back(row);
    }
    return shown;
  }
  bool RowShown(int row) override {
    const std::lock_guard lock(mutex_);
    return Exists(row) && hidden.count(row) == 0;
  }
  void RemoveAllRows() override {
    const std::lock_guard lock(mutex_);
    rows.clear();
    player_row = -1;
    prepared_row = -1;
    play_order.ForgetRows();
    queue_marks.clear();
    ++generation_;
  }
  void RunAsOneStep(std::function<void(RuntimeServices& ui)> step) override {
    const std::lock_guard lock(mutex_);
    if (!Superseded()) step(*this);
  }
  Text QqBoxText() override {
    const std::lock_guard lock(mutex_);
    return qq_box;
  }
  void SetMessage(const Text& message) override {
    const std::lock_guard lock(mutex_);
    if (!Superseded()) messages.push_back(message);
  }
  void PopUpRowMenu() override { ++menu_popups; }
  MessageBoxAnswer ShowMessageBox(const Text& message, MessageBoxButtons buttons,
                                  const Text& title) override {
    message_boxes.push_back({message, buttons, title});
    if (on_box) on_box();
    if (box_answers.empty()) {
      return buttons == MessageBoxButtons::YesNo ? MessageBoxAnswer::No : MessageBoxAnswer::Ok;
    }
    const MessageBoxAnswer answer = box_answers.front();
    box_answers.pop_front();
    return answer;
  }
  void PlayRow(int row, const Text& address) override {
    const std::lock_guard lock(mutex_);
    player_urls.push_back(address);
    player_row = address.empty() || Superseded() || !Exists(row) ? -1 : row;
  }
  void PrepareRow(int row, const Text& address) override {
    const std::lock_guard lock(mutex_);
    prepared_address = address;
    prepared_row = address.empty() || Superseded() || !Exists(row) ? -1 : row;
  }
  void TakePreparedRow() override {
    const std::lock_guard lock(mutex_);
    player_row = std::exchange(prepared_row, -1);
  }
  int PlayerRow() override {
    const std::lock_guard lock(mutex_);
    return player_row;
  }
  PlaybackState PlayerState() override {
    const std::lock_guard lock(mutex_);
    return player_state;
  }
  void MarkPlayingRow(int row, PlaybackState state) override {
    const std::lock_guard lock(mutex_);
    // As the real list: a stopped player or a row that is not there marks none.
    const bool marked = state != PlaybackState::Stopped && Exists(row);
    marked_row = marked ? row : -1;
    marked_state = marked ? state : PlaybackState::Stopped;
  }
  void EnableNeighbourButtons(bool previous, bool next) override {
    const std::lock_guard lock(mutex_);
    previous_enabled = previous;
    next_enabled = next;
  }
  bool PutOnClipboard(const Text& value) override {
    if (!clipboard_works) return false;
    clipboard.push_back(value);
    return true;
  }
  void OpenPageOnDesktop(const Text& address) override {
    desktop_opens.push_back(EncodeAddress(address));
  }
  void OpenSongOnDesktop(const Text& address) override {
    desktop_opens.push_back(SongAddressUri(address));
  }
  SaveResult SaveToChosenFile(const std::string& contents, const Text& suggested_name) override {
    saved_files.push_back(contents);
    suggested_names.push_back(suggested_name);
    return save_result;
  }
  Text HttpGet(const Text& address) override { return Fetch(address, false); }
  Text HttpGetForList(const Text& address) override { return Fetch(address, true); }
  bool StartWorker(std::function<void()> routine) override {
    if (worker_start_fails) return false;
    ++workers_started;
    std::uint64_t generation = 0;
    {
      const std::lock_guard lock(mutex_);
      generation = generation_;
    }
    // The worker writes for the list as it is now.
    auto worker = [this, generation, routine = std::move(routine)] {
      const WorkerTag outer = current_worker;
      current_worker = {this, generation};
      routine();
      current_worker = outer;
    };
    switch (workers) {
      case Workers::RunInline:
        worker();
        break;
      case Workers::RunOnThreads:
        threads_.emplace_back(std::move(worker));
        break;
      case Workers::Hold:
        held_workers.push_back(std::move(worker));
        break;
    }
    return true;
  }

 private:
  struct WorkerTag {
    const FakeRuntimeServices* host;
    std::uint64_t generation;
  };
  static inline thread_local WorkerTag current_worker{nullptr, 0};

  // With mutex_ held: the calling worker's list has been cleared since it started.
  bool Superseded() const {
    return current_worker.host == this && current_worker.generation != generation_;
  }
  Text Fetch(const Text& address, bool for_the_list) {
    {
      const std::lock_guard lock(mutex_);
      http_requests.push_back(address);
    }
    if (on_http) {
      // What the hook does stands for the user meanwhile, on the UI thread, not for the worker.
      const WorkerTag worker = std::exchange(current_worker, {nullptr, 0});
      on_http(address);
      current_worker = worker;
    }
    const std::lock_guard lock(mutex_);
    if (for_the_list && Superseded()) return {};
    const auto answer = http_answers.find(address);
    return answer == http_answers.end() ? Text() : answer->second;
  }
  std::vector<int> ListOrder() const {
    if (!order.empty()) return order;
    std::vector<int> all(rows.size());
    for (size_t row = 0; row < rows.size(); ++row) all[row] = static_cast<int>(row);
    return all;
  }
  bool Exists(int row) const { return row >= 0 && static_cast<size_t>(row) < rows.size(); }
  std::recursive_mutex mutex_;
  std::uint64_t generation_ = 0;  // advanced by each clearing of the list
  std::vector<std::thread> threads_;
};
