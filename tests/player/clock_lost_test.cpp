// The sound device's clock going away while a song plays or stands paused, as a sink posts it
// when its device is unplugged: the song takes up the sink's new clock and plays on, or plays on
// it once asked. The sink here is the test's own, ranked above every real one, so that the
// player's usual sink search finds it.

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <mutex>

#include "host/player/player_widget.h"
#include "player_probe.h"
#include "support/clip_server.h"
#include "support/media_test_main.h"

namespace {

constexpr int kLimitMs = 15000;  // a safety limit for a slow machine, not a timing claim
constexpr int kRate = 8000;

// The sink that plays (the player keeps a spare one ready beside it), and the clocks: the one a
// sink offers now, and the one a pipeline last set on its sink.
struct ClockWatch {
  std::mutex mutex;
  GstElement* playing_sink = nullptr;   // owned
  GstClock* provided = nullptr;         // owned
  std::atomic<GstClock*> set{nullptr};  // not owned
};
ClockWatch watch;

struct LostClockSink {
  GstBaseSink parent;
};
struct LostClockSinkClass {
  GstBaseSinkClass parent_class;
};
GType lost_clock_sink_get_type();
G_DEFINE_TYPE(LostClockSink, lost_clock_sink, GST_TYPE_BASE_SINK)

GstClock* NewClock() {
  return GST_CLOCK(g_object_new(GST_TYPE_SYSTEM_CLOCK, nullptr));
}

GstClock* ProvideClock(GstElement* /*element*/) {
  const std::lock_guard lock(watch.mutex);
  return GST_CLOCK(gst_object_ref(watch.provided));
}

gboolean SetClock(GstElement* element, GstClock* clock) {
  if (clock != nullptr) {  // on the way to PLAYING
    const std::lock_guard lock(watch.mutex);
    gst_object_replace(reinterpret_cast<GstObject**>(&watch.playing_sink), GST_OBJECT(element));
    watch.set = clock;
  }
  return GST_ELEMENT_CLASS(lost_clock_sink_parent_class)->set_clock(element, clock);
}

GstFlowReturn Render(GstBaseSink* /*sink*/, GstBuffer* /*buffer*/) {
  return GST_FLOW_OK;
}

void lost_clock_sink_class_init(LostClockSinkClass* klass) {
  static GstStaticPadTemplate sink_template =
      GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw"));
  GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_set_static_metadata(element_class, "Lost clock sink", "Sink/Audio",
                                        "An audio sink whose clock the test takes away", "tests");
  element_class->provide_clock = ProvideClock;
  element_class->set_clock = SetClock;
  GST_BASE_SINK_CLASS(klass)->render = Render;
}

void lost_clock_sink_init(LostClockSink* sink) {
  GST_OBJECT_FLAG_SET(sink, GST_ELEMENT_FLAG_PROVIDE_CLOCK);
}

// As a sink whose device went away: a fresh clock on offer, the old one posted as lost.
GstClock* LoseClock() {
  GstClock* lost = nullptr;
  GstElement* sink = nullptr;
  {
    const std::lock_guard lock(watch.mutex);
    lost = std::exchange(watch.provided, NewClock());
    sink = GST_ELEMENT(gst_object_ref(watch.playing_sink));
  }
  gst_element_post_message(sink, gst_message_new_clock_lost(GST_OBJECT(sink), lost));
  gst_object_unref(sink);
  const std::lock_guard lock(watch.mutex);
  gst_object_unref(lost);
  return watch.provided;
}

class ClockLostTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void PlaysOnOnTheNewClock_data();
  void PlaysOnOnTheNewClock();

 private:
  QTemporaryDir dir_;
  QUrl clip_;
};

void ClockLostTest::initTestCase() {
  gst_init(nullptr, nullptr);
  watch.provided = NewClock();
  QVERIFY(gst_element_register(nullptr, "lostclocksink", GST_RANK_PRIMARY + 1000,
                               lost_clock_sink_get_type()));
  QVERIFY(dir_.isValid());
  QFile file(dir_.filePath(QStringLiteral("tone.wav")));
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(MakeWav(60, kRate));
  file.close();
  clip_ = QUrl::fromLocalFile(file.fileName());
}

void ClockLostTest::cleanupTestCase() {
  const std::lock_guard lock(watch.mutex);
  gst_clear_object(&watch.provided);
  gst_clear_object(&watch.playing_sink);
}

void ClockLostTest::PlaysOnOnTheNewClock_data() {
  QTest::addColumn<bool>("paused");
  QTest::newRow("playing") << false;
  QTest::newRow("paused") << true;
}

void ClockLostTest::PlaysOnOnTheNewClock() {
  QFETCH(bool, paused);
  PlayerWidget widget;
  widget.show();
  widget.SetUrl(clip_);
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget), kLimitMs);
  QToolButton* play_pause = Button(widget, "playPause");
  if (paused) {
    play_pause->click();
    QTRY_COMPARE_WITH_TIMEOUT(PipelineState(widget), QStringLiteral("paused"), kLimitMs);
  }

  GstClock* fresh = LoseClock();
  const qint64 lost_at = PipelinePosition(widget);
  if (paused) play_pause->click();  // the clock is taken up as it plays again
  QTRY_COMPARE_WITH_TIMEOUT(watch.set.load(), fresh, kLimitMs);
  QTRY_VERIFY_WITH_TIMEOUT(IsPlayingAndAdvancing(widget) && PipelinePosition(widget) > lost_at,
                           kLimitMs);
}

}  // namespace

QZ_MEDIA_TEST_MAIN(ClockLostTest)
#include "clock_lost_test.moc"
